#pragma once

#include <atomic>
#include <cstdint>

#include "Builder.h"

/// Bits of the display orientation: how the window's board is mirrored or transposed relative
/// to the engine's. The window owns the word; the engine turns it when it folds a click.
enum OrientationFlag : uint8_t {
    FlipColumns = 1,
    FlipRows = 2,
    Transposed = 4,
    SpareOrientationFlag = 8,
};
/// All the flags in one word, so that a fold turns them in one store and a reader never sees
/// half of it.
using Orientation = std::atomic<uint8_t>;

/// The engine cell shown on a displayed cell (row * 15 + column) under an orientation.
constexpr int engineCellOf(int windowCell, uint8_t orientation) {
    int column = windowCell % BoardSide;
    int row = windowCell / BoardSide;
    if ((orientation & FlipColumns) != 0) {
        column = BoardSide - 1 - column;
    }
    if ((orientation & FlipRows) != 0) {
        row = BoardSide - 1 - row;
    }
    return (orientation & Transposed) != 0 ? column * BoardSide + row : row * BoardSide + column;
}

/// The displayed cell that shows an engine cell under an orientation.
constexpr int windowCellOf(int engineCell, uint8_t orientation) {
    int row = engineCell / BoardSide;
    int column = engineCell % BoardSide;
    if ((orientation & Transposed) != 0) {
        const int t = row;
        row = column;
        column = t;
    }
    if ((orientation & FlipColumns) != 0) {
        column = BoardSide - 1 - column;
    }
    if ((orientation & FlipRows) != 0) {
        row = BoardSide - 1 - row;
    }
    return row * BoardSide + column;
}

/// Why a player's stone cannot go on a cell; None when it can.
enum class Refusal : uint8_t {
    None,
    OffBoard,
    Occupied,
    GameOver,    ///< the last stone made five
    OpeningRule, ///< the first player's second stone inside the central 5 by 5 square
    NoRoom,      ///< legal, but the table has no room for its position
    // Renju's forbidden points of the crosses.
    Overline,
    DoubleFour,
    DoubleThree,
};

/// How the game on the board stands.
enum class GameEnd : uint8_t { None, Five, FullBoard };

/// What making room at the memory limit forgot.
struct Forgotten {
    uint64_t unreachable = 0; ///< positions with fewer stones than the game's, off its line
    uint64_t deep = 0;        ///< positions searched deepest below the game position
    int keptPlies = -1;       ///< plies below the game position kept when deep ones went
    uint64_t positions() const { return unreachable + deep; }
};

/// Whether room was made since a reader last looked: each reader that tells what making room
/// forgot keeps one, and asks it with the engine's roomsMade.
struct RoomsSeen {
    uint32_t seen = 0;
    bool madeSince(uint32_t roomsMade) {
        if (roomsMade == seen) {
            return false;
        }
        seen = roomsMade;
        return true;
    }
};

/// The engine as the rest of the program drives it: a ready position with the centre stone,
/// a player's move folded onto the tree's representative, and the computer's move.
class Gameboard : public Builder {
public:
    Gameboard(CellPrimes* primes, NodeTable* table, OpeningRule rule, Orientation* orientation,
              WinRule win = WinRule::FiveOrMore);

    /// Plays a player's stone on any legal cell: folded onto the move the tree holds where
    /// there is one, else as clicked.
    bool playClicked(CellIndex cell);
    int32_t computerMove();
    /// Plays a legal move that the tree lacks, unfolded: its Node is made and rated as an
    /// expansion would. False, with nothing changed, when the table has no room for it.
    bool playAsClicked(CellIndex cell);

    /// Whether the side to move may put a stone on the cell at the game position.
    Refusal refusalFor(CellIndex cell) const;
    /// The one way every front end places a player's stone: playClicked, with the table's
    /// reserve for play open, and where even that is spent, room made for the game. None when
    /// the stone was placed, else why not.
    Refusal placeStone(CellIndex cell);
    /// The computer's move as every front end plays it: computerMove with the reserve open, the
    /// position opened first (making room for it where even the reserve is spent), and where
    /// the tree still holds no child, bestRatedMove.
    int32_t playComputerMove();
    /// The best-rated child among the eligible cells (else the legal ones), made where the
    /// tree lacks it, and played; rating::NoMove with nothing played when there is none.
    int32_t bestRatedMove();
    /// Whether the game on the board is over, and how.
    GameEnd gameEnd() const;
    /// Whether the last stone stands in a line of five that wins under the rule: five or more,
    /// or exactly five where only that wins.
    bool lastMoveMadeFive() const;
    /// The stones of the line that won, in increasing cell order: its count, 0 when the last
    /// stone made none.
    WinningLine fiveLine() const;
    /// The stone that made five, at GameEnd::Five: the side that moved last.
    CellContent lastMover() const { return plyCount % 2 != 0 ? Cross : Nought; }

    /// Makes room in the table for the game in progress, from the game position: forgets the
    /// positions this game can no longer reach (fewer stones, off the game's line), and where
    /// that frees less than a quarter of the table, also the deepest of the search below, down
    /// to half the table. Positions whose children went are opened again when the search
    /// comes back to them, and keep their ratings until then; they count nothing below them,
    /// and the line above the game position counts only the line below. Other counts keep
    /// what they had counted, forgotten positions included.
    Forgotten makeRoomForGame();
    /// How many times room was made, and what the last time forgot: for front ends to tell.
    uint32_t roomsMade = 0;
    Forgotten lastRoom;

    Orientation* orientation; ///< the window's display orientation; not owned
};

/// The node budget: thousands of positions searched under a position before the computer moves
/// there.
namespace budget {
constexpr uint32_t DefaultThousands = 175;
/// Thousands x 1000 is a Node count, which must fit 32 bits.
constexpr uint32_t MaxThousands = UINT32_MAX / 1000;
/// The Node count of a budget given in thousands.
constexpr uint32_t positions(uint32_t thousands) {
    return thousands * 1000u;
}
} // namespace budget

/// How every user of the engine moves. The computer answers once the position holds the
/// budget, or at once when the game there is nearly decided or has a single move. A verdict
/// whose search making room forgot is not trusted: that position is searched to the budget,
/// unless it is decided, where no search goes on.
inline bool readyToMove(const Gameboard& g, uint32_t budget) {
    const Node* top = g.topNode();
    const bool verdictStands = (top->ratingFixed & SearchForgotten) == 0 || isDecided(top->rating);
    return top->count >= budget || (isNearlyDecided(top->rating) && verdictStands) ||
           top->candidateCount == 1;
}

/// Grows under the game position until the computer may move or keepGoing() refuses another
/// step. At the memory limit it makes room for the game and goes on, telling roomMade what was
/// forgotten; it stops early where growth cannot go on (a decided position, a subtree that no
/// longer grows, a table that has nothing left to forget). The thinking loop grows a step a
/// pass instead, with the same readyToMove.
template <typename KeepGoing, typename RoomMade>
void thinkWhile(Gameboard& g, uint32_t budget, KeepGoing keepGoing, RoomMade roomMade) {
    // Steps that add nothing under the game position, in a row, before growth gives up there.
    constexpr int MostStalledSteps = 1000;
    uint32_t lastCount = g.topNode()->count;
    int stalled = 0;
    while (!readyToMove(g, budget) && keepGoing()) {
        if (!isEnterable(g.topNode()->rating)) {
            return;
        }
        if (g.nodeTable->limitReached()) {
            const Forgotten f = g.makeRoomForGame();
            roomMade(f);
            if (f.positions() == 0) {
                return;
            }
        }
        g.growStep();
        const uint32_t now = g.topNode()->count;
        stalled = now == lastCount ? stalled + 1 : 0;
        lastCount = now;
        if (stalled > MostStalledSteps) {
            return;
        }
    }
}

template <typename KeepGoing> void thinkWhile(Gameboard& g, uint32_t budget, KeepGoing keepGoing) {
    thinkWhile(g, budget, keepGoing, [](const Forgotten&) {});
}

/// Grows under the game position until the computer may move.
inline void thinkUntilReady(Gameboard& g, uint32_t budget) {
    thinkWhile(g, budget, [] { return true; });
}

/// The tables an engine lives on, built in the one order that works: the Logger, the cell
/// primes, then the table, which reports to the Logger.
struct EngineTables {
    explicit EngineTables(uint64_t memoryLimit = NodeTable::NoLimit) : table(log, memoryLimit) {}
    Logger log;
    CellPrimes primes;
    NodeTable table;
};

/// A ready engine on tables of its own, wired as the game wires it: the tables, the engine
/// (which places the centre stone and expands it), then the engine's logger. Without a
/// window's orientation word it turns one of its own.
struct EngineSet {
    explicit EngineSet(OpeningRule rule, Orientation* shown = nullptr,
                       uint64_t memoryLimit = NodeTable::NoLimit, WinRule win = WinRule::FiveOrMore)
        : tables(memoryLimit), engine(&tables.primes, &tables.table, rule,
                                      shown != nullptr ? shown : &ownOrientation, win) {
        engine.logger = &tables.log;
    }
    /// The same for one of the four games a player chooses among.
    explicit EngineSet(GameRule game, Orientation* shown = nullptr,
                       uint64_t memoryLimit = NodeTable::NoLimit)
        : EngineSet(openingRuleOf(game), shown, memoryLimit, winRuleOf(game)) {}
    EngineSet(const EngineSet&) = delete;
    EngineSet& operator=(const EngineSet&) = delete;

    uint8_t orientationBits() const { return engine.orientation->load(); }

    EngineTables tables;
    Orientation ownOrientation{0};
    Gameboard engine;
};
