#include "Gameboard.h"

#include <new>

Gameboard::Gameboard(CellPrimes* primes, NodeTable* table, OpeningRule rule, Orientation* shown,
                     WinRule win)
    : Builder(primes, table, rule, win), orientation(shown) {
    // Without room for the first position and its two children there is no game to play.
    if (!nodeTable->makeRoom(1)) {
        throw std::bad_alloc();
    }
    Node* root = nodeTable->findOrCreate(1, 1, 0).node;
    pushMove(CentreCell, root);
    if (!expand()) {
        throw std::bad_alloc();
    }
}

// Folds the click by a symmetry of the position onto the cell the tree holds, and turns the
// display by the same symmetry so the window still shows every stone where it was. The turn
// is stored only once the folded move is played: a refused click changes nothing.
bool Gameboard::playClicked(CellIndex cell) {
    if (cell >= CellCount || plyCount < 1) {
        return false;
    }
    const int32_t* a = topPly().asymmetry;
    int dc = columnOffset(cell);
    int dr = rowOffset(cell);
    const uint8_t before = orientation->load();
    uint8_t turned = before;
    const bool transposed = (before & Transposed) != 0;
    if (a[MirrorColumns] == 0 && dc < 0) {
        dc = -dc;
        turned ^= transposed ? FlipRows : FlipColumns;
    }
    if (a[MirrorRows] == 0 && dr < 0) {
        dr = -dr;
        turned ^= transposed ? FlipColumns : FlipRows;
    } else if (a[HalfTurn] == 0 && dr < 0) {
        dr = -dr;
        dc = -dc;
        turned ^= FlipColumns | FlipRows;
    }
    if (a[MirrorMainDiagonal] == 0 && dc < dr) {
        const int t = dc;
        dc = dr;
        dr = t;
        turned ^= Transposed;
    }
    if (a[MirrorAntiDiagonal] == 0 && dc < -dr) {
        const int t = dc;
        dc = -dr;
        dr = -t;
        turned ^= Transposed | FlipColumns | FlipRows;
    }
    const CellIndex folded = static_cast<CellIndex>(cellAtOffsets(dc, dr));
    if (playCell(folded)) {
        orientation->store(turned);
        return true;
    }
    // Every empty cell is a move in five-in-a-row. The tree holds one representative of each
    // symmetric set, near the stones, in positions it has opened; any other legal cell (or
    // one whose fold lands where the candidate marks made no move) is played as clicked.
    if (refusalFor(cell) != Refusal::None) {
        return false;
    }
    return playAsClicked(cell);
}

Refusal Gameboard::refusalFor(CellIndex cell) const {
    if (cell >= CellCount || plyCount < 1) {
        return Refusal::OffBoard;
    }
    if (board[cell] > Candidate || plyCount >= CellCount) {
        return Refusal::Occupied;
    }
    if (gameEnd() == GameEnd::Five) {
        return Refusal::GameOver;
    }
    if (openingRule == CentreBarred && plyCount == 2 && inCentralSquare(cell)) {
        return Refusal::OpeningRule;
    }
    switch (forbiddenAt(cell)) {
    case Forbidden::Overline:
        return Refusal::Overline;
    case Forbidden::DoubleFour:
        return Refusal::DoubleFour;
    case Forbidden::DoubleThree:
        return Refusal::DoubleThree;
    case Forbidden::None:
        break;
    }
    return Refusal::None;
}

// The clicked cell's child, created and rated as an expansion would if the tree lacks it. It
// joins the counts only where an expansion of this position would have listed it.
bool Gameboard::playAsClicked(CellIndex cell) {
    if (!nodeTable->makeRoom(1)) {
        return false;
    }
    Node* top = topNode();
    const NodeKey k = childKey(*top, keyTable->primeFor(cell));
    const NodeTable::Found f = nodeTable->findOrCreate(k.hashcodeToMove, k.hashcodeMoved, k.age);
    if (f.created) {
        evaluateChild(top, f.node, cell);
        if (top->candidateCount != 0 && isEligible(cell)) {
            top->count += 1;
            propagateUp(1);
        }
    }
    return pushMove(cell, f.node);
}

Refusal Gameboard::placeStone(CellIndex cell) {
    const Refusal why = refusalFor(cell);
    if (why != Refusal::None) {
        return why;
    }
    const ReserveForPlay room(*nodeTable);
    if (playClicked(cell)) {
        return Refusal::None;
    }
    return makeRoomForGame().positions() != 0 && playClicked(cell) ? Refusal::None
                                                                   : Refusal::NoRoom;
}

// A position the search never opened is opened before the choice, with room made for it where
// even the reserve is spent. A game that goes on always gets a move: where the tree holds no
// child (a decided position is never opened, and making room may have taken its children),
// the move is chosen among the rated children of every eligible cell.
int32_t Gameboard::playComputerMove() {
    const ReserveForPlay room(*nodeTable);
    const Node* top = topNode();
    // A decided position is never opened again; where making room took its children, the few
    // that other move orders made again are no choice (the one that blocks a four may be
    // missing): every move is rated afresh.
    if (top->candidateCount == 0 && isDecided(top->rating) &&
        (top->ratingFixed & SearchForgotten) != 0 && gameEnd() == GameEnd::None) {
        return bestRatedMove();
    }
    if (top->candidateCount == 0 && !isDecided(top->rating) && !expand()) {
        makeRoomForGame();
    }
    const int before = plyCount;
    const int32_t rating = computerMove();
    if (plyCount != before || gameEnd() != GameEnd::None) {
        return rating;
    }
    return bestRatedMove();
}

// The child of the highest rating, the lowest cell first, among every eligible cell, else every
// legal one; each child the tree lacks is made and rated as playAsClicked makes it.
int32_t Gameboard::bestRatedMove() {
    CellIndex cells[CellCount];
    int n = 0;
    for (int pass = 0; pass < 2 && n == 0; ++pass) {
        for (int c = 0; c < CellCount; ++c) {
            const CellIndex cell = static_cast<CellIndex>(c);
            if (pass == 0 ? isEligible(cell) : refusalFor(cell) == Refusal::None) {
                cells[n++] = cell;
            }
        }
    }
    if (n == 0 || (!nodeTable->makeRoom(n) &&
                   (makeRoomForGame().positions() == 0 || !nodeTable->makeRoom(n)))) {
        return rating::NoMove;
    }
    Node* top = topNode();
    Node* kept = nullptr;
    CellIndex keptCell = NoCell;
    for (int i = 0; i < n; ++i) {
        const NodeKey k = childKey(*top, keyTable->primeFor(cells[i]));
        const NodeTable::Found f =
            nodeTable->findOrCreate(k.hashcodeToMove, k.hashcodeMoved, k.age);
        if (f.created) {
            evaluateChild(top, f.node, cells[i]);
        }
        if (kept == nullptr || f.node->rating > kept->rating) {
            kept = f.node;
            keptCell = cells[i];
        }
    }
    pushMove(keptCell, kept);
    return kept->rating;
}

// Read off the board: a position where every reply loses to a five is rated as a five, but
// the game goes on until the five stands.
GameEnd Gameboard::gameEnd() const {
    if (lastMoveMadeFive()) {
        return GameEnd::Five;
    }
    return plyCount >= CellCount ? GameEnd::FullBoard : GameEnd::None;
}

bool Gameboard::lastMoveMadeFive() const {
    return fiveLine().count != 0;
}

WinningLine Gameboard::fiveLine() const {
    if (plyCount < 2) {
        return {};
    }
    const CellIndex cell = topPly().move;
    const uint8_t stone = board[cell];
    return ::fiveLine(board, cell, stone, winsOnlyExactly(stone));
}

int32_t Gameboard::computerMove() {
    Node* node = topNode();
    if (node->candidateCount == 0 && !expand()) {
        // No room to open it, even where play made room first (playComputerMove): the choice
        // is among the children that other move orders made.
        note("no room to open the position");
    }
    // The first eligible child is kept whatever its rating: a position whose moves all lose
    // still gets a move.
    Node* kept = nullptr;
    CellIndex keptCell = NoCell;
    for (int c = 0; c < CellCount; ++c) {
        const CellIndex cell = static_cast<CellIndex>(c);
        if (!isEligible(cell)) {
            continue;
        }
        Node* child = findChild(node, cell);
        if (child != nullptr && (kept == nullptr || child->rating > kept->rating)) {
            kept = child;
            keptCell = cell;
        }
    }
    if (kept == nullptr) {
        return rating::NoMove;
    }
    if (node->rating != -kept->rating) {
        recomputeFromChildren(node, 0, true);
        propagateUp(0);
    }
    pushMove(keptCell, kept);
    return kept->rating;
}

namespace {

// A kept position whose children go: it is opened again when the search comes back to it, and
// one it had opened keeps its rating until then. Nothing is searched below it now, so the
// computer does not move there before the search has grown it again.
void closeForgotten(Node& n) {
    if (n.candidateCount != 0) {
        n.ratingFixed |= ChildrenForgotten | SearchForgotten;
    }
    n.candidateCount = 0;
    n.count = 0;
}

} // namespace

Forgotten Gameboard::makeRoomForGame() {
    const int topAge = topNode()->age;
    uint64_t byAge[256];
    nodeTable->countByAge(byAge);
    uint64_t inUse = 0;
    uint64_t below = 0; // positions with fewer stones than the game's, its line included
    for (int a = 0; a < 256; ++a) {
        inUse += byAge[a];
        below += a < topAge ? byAge[a] : 0;
    }
    // Where forgetting what the game cannot reach frees too little, keep past the game
    // position only as many plies as fit in half the table; the last of them kept is opened
    // again when the search reaches it.
    int lastAge = 255;
    if (below < inUse / 4) {
        uint64_t kept = static_cast<uint64_t>(topAge) + byAge[topAge];
        lastAge = topAge;
        while (lastAge < 255 && kept + byAge[lastAge + 1] <= inUse / 2) {
            kept += byAge[++lastAge];
        }
    }
    Forgotten f;
    nodeTable->forget([&](Node& n) {
        const int a = n.age;
        if (a < topAge) {
            if (plies[a].node != &n) {
                ++f.unreachable;
                return false;
            }
            if (a + 1 < topAge) {
                closeForgotten(n); // its other children are gone
            }
            return true;
        }
        if (a > lastAge) {
            ++f.deep;
            return false;
        }
        if (a == lastAge && lastAge < 255) {
            closeForgotten(n);
        }
        return true;
    });
    // Above the game position the line is all that is left below each of its positions.
    for (int a = topAge - 2; a >= 0; --a) {
        plies[a].node->count = plies[a + 1].node->count + 1;
    }
    f.keptPlies = f.deep != 0 ? lastAge - topAge : -1;
    ++roomsMade;
    lastRoom = f;
    return f;
}
