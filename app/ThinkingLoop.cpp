#include "ThinkingLoop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "SystemResources.h"

namespace {

// A count in the labels: in millions above two million, in thousands above two thousand, the
// quotient truncated.
void scaled(uint32_t count, uint32_t& value, char& unit) {
    constexpr uint32_t Million = 1000000u;
    constexpr uint32_t Thousand = 1000u;
    if (count > 2 * Million) {
        value = count / Million;
        unit = 'M';
    } else if (count > 2 * Thousand) {
        value = count / Thousand;
        unit = 'K';
    } else {
        value = count;
        unit = ' ';
    }
}

} // namespace

void describePosition(const Gameboard& g, Snapshot& s) {
    s.engineReady = true;
    s.ShownPly = g.plyCount;
    for (int i = 0; i < g.plyCount; ++i) {
        const uint8_t cell = g.plyAt(i).move;
        s.plyMoves[i] = cell;
        s.plyStones[i] = g.board[cell];
    }
    for (int c = 0; c < CellCount; ++c) {
        s.representative[c] = g.isRepresentative(static_cast<CellIndex>(c));
        s.forbidden[c] =
            g.board[c] <= Candidate && g.forbiddenAt(static_cast<CellIndex>(c)) != Forbidden::None;
    }
    s.topAge = g.topNode()->age;
    s.orientation = g.orientation->load();
    s.rootCount = g.rootNode()->count;
    s.topCount = g.topNode()->count;
    s.maxPlyReached = g.maxPlyReached;
    const Node* root = g.rootNode();
    const Node* top = g.topNode();
    ThinkingLoop::formatCount(s.ChildsText, sizeof s.ChildsText, root->count, top->count);
    std::snprintf(s.RatingText, sizeof s.RatingText, "Rating: %d / %d", root->rating, top->rating);
    std::snprintf(s.LengthText, sizeof s.LengthText, "Max path length: %d", g.maxPlyReached);
    if (g.logger != nullptr) {
        g.logger->logLine(s.LogText, sizeof s.LogText);
        s.hits = g.logger->hits;
        s.ageCollisions = g.logger->ageCollisions;
        s.chainMisses = g.logger->chainMisses;
        s.bucketMisses = g.logger->bucketMisses;
    }
    s.ShownRating = static_cast<int16_t>(g.plyCount % 2 != 0 ? top->rating : -top->rating);
    s.end = g.gameEnd();
    if (s.end == GameEnd::Five) {
        const WinningLine five = g.fiveLine();
        s.fiveCount = static_cast<uint8_t>(five.count);
        std::copy(five.cells, five.cells + five.count, s.fiveCells);
    }
}

ThinkingLoop::ThinkingLoop(Handshake& shared, WindowPort& window, Sleeper sleeper, Clock clock)
    : h(shared), port(window), sleep(std::move(sleeper)), now(std::move(clock)) {
    if (!sleep) {
        sleep = [this](int ms) { h.sleepFor(ms); };
    }
    if (!now) {
        now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

uint32_t ThinkingLoop::moveThreshold(int spin, int32_t autoCountdown, uint32_t lastMoveCount) {
    // In the computer-only modes a tree already past the budget must grow some more first.
    const uint32_t v = budgetCount(spin);
    if (autoCountdown != 0 && lastMoveCount != 0 && v <= lastMoveCount && lastMoveCount < 2 * v) {
        return lastMoveCount + AutoRegrowth;
    }
    return v;
}

double ThinkingLoop::treeSizeFactor(uint32_t t) {
    // The factor climbs from 0 to its largest over the second 16 million positions, in steps of
    // a thousand positions, and never lets the budget grow.
    constexpr uint32_t From = 16000000u;
    constexpr uint32_t To = 32000000u;
    constexpr double Largest = 6.0;
    constexpr double Step = 1000.0;
    if (t <= From) {
        return 1.0;
    }
    if (t > To) {
        return Largest;
    }
    const double w =
        Largest * std::floor(static_cast<double>(t - From) / Step) / ((To - From) / Step);
    return w < 1.0 ? 1.0 : w;
}

int64_t ThinkingLoop::rawBudget(int z, double w, int spin) {
    double e;
    if (z > -BalancedBand && z < BalancedBand) {
        e = BalancedGrowth / w;
    } else if (z > -rating::Clear && z < rating::Clear) {
        e = ClearGrowth / w;
    } else {
        e = static_cast<double>(budgetCount(spin)) + 1.0;
    }
    return static_cast<int64_t>(e);
}

void ThinkingLoop::formatCount(char* out, std::size_t size, uint32_t rootCount, uint32_t topCount) {
    uint32_t a = 0, b = 0;
    char ua = ' ', ub = ' ';
    scaled(rootCount, a, ua);
    scaled(topCount, b, ub);
    std::snprintf(out, size, "Childs count: %d%c / %d%c", static_cast<int>(a), ua,
                  static_cast<int>(b), ub);
}

void ThinkingLoop::run() {
    if (!lowerThreadPriority()) {
        port.showPriorityError();
    }
    while (h.StopRequest.load() == 0) {
        pass();
    }
}

namespace {

// The side whose stone goes down next.
CellContent sideToMove(const Gameboard& g) {
    return g.plyCount % 2 == 0 ? Cross : Nought;
}

CellContent otherSide(CellContent side) {
    return side == Cross ? Nought : Cross;
}

// Whether a remembered position is still the one on the board: a Node is named only while no
// room has been made since.
bool stillAt(const Gameboard& g, const Node* node, uint32_t rooms) {
    return node != nullptr && node == g.topNode() && rooms == g.roomsMade;
}

} // namespace

void ThinkingLoop::pass() {
    Gameboard* g = h.Engine.load();
    if (g == nullptr) {
        sleep(NoEngineSleepMs);
        return;
    }
    PassState p = takeSnapshot(*g);
    serveRequest(*g, p);
    bool publishing = p.served;
    if (!debutBackUp(*g, p) && !automaticMove(*g, p)) {
        publishing = growOrIdle(*g, p) || publishing;
    }
    noteRoomMade(*g);
    if (publishing) {
        publish(*g, p);
    }
}

// What the pass sees before it serves a request: the mode and its countdown, the controls, the
// rating of the game position and whether it is balanced, and the budgets that follow.
ThinkingLoop::PassState ThinkingLoop::takeSnapshot(const Gameboard& g) {
    PassState p{};
    p.mode = port.mode();
    p.spin = port.spinValue();
    p.grow = port.growChecked();
    if (!computerPlaysBoth(p.mode)) {
        state.AutoCountdown = 0;
    } else if (state.AutoCountdown == 0) {
        state.AutoCountdown = AutoCountdownStart;
    }
    p.z = g.topNode()->rating;
    const int seenByFirst = (g.plyCount % 2 != 0) ? p.z : -p.z;
    p.balanced = std::abs(seenByFirst - g.rootNode()->rating) < BalancedSpread;
    p.rootCount = g.rootNode()->count;
    p.threshold = moveThreshold(p.spin, state.AutoCountdown, state.LastMoveCount);
    p.budget = rawBudget(p.z, treeSizeFactor(p.rootCount), p.spin);
    if (p.budget < p.threshold) {
        p.budget = p.threshold;
    }
    return p;
}

void ThinkingLoop::noteMove(const Gameboard& g, int32_t rating) {
    h.MoveNotice.push({rating, g.plyCount, g.gameEnd(), h.history.load()});
    state.lastMoveAt = now();
}

// Positions were taken back: what is still to be announced of them is no longer news.
void ThinkingLoop::positionsGone() {
    h.history.fetch_add(1);
}

// At most one request a pass, in the order restart, click, computer move, take-back; the loop's
// own follow-ups take the turn of the window's request of the same kind. Each request is taken
// with one exchange, so a request set meanwhile is never lost.
void ThinkingLoop::serveRequest(Gameboard& g, PassState& p) {
    const bool restart = h.RewindRequest.exchange(0) != 0;
    if (restart || std::exchange(state.rewindOwed, false)) {
        p.served = true;
        state.refusal = Status::YourMove;
        // A new game: the player holds the side to move again, and no answer is owed to it.
        if (p.mode == Mode::HumanVsComputer) {
            state.answerOwed = false;
            hurry = false;
        }
        state.computerSide = Empty;
        state.redoCount = 0;
        g.rewindToRoot();
        positionsGone();
        return;
    }
    const int32_t click = h.ClickedCell.exchange(NoCell);
    if (click != NoCell) {
        p.served = true;
        serveClick(g, p, click);
        return;
    }
    if (h.RedoRequest.exchange(0) != 0) {
        p.served = true;
        serveRedo(g, p);
        return;
    }
    const int32_t press = h.MoveRequest.exchange(0);
    if (press != 0) {
        p.served = true;
        takeMovePress(g, p, press);
    }
    if (state.answerOwed) {
        const bool waits =
            !hurry && state.AutoCountdown == 0 && canThink(g, p) && !readyToMove(g, p.threshold);
        if (gameOver(g)) {
            state.answerOwed = false; // the game is over: no move, no notice
            hurry = false;
            return;
        }
        if (!waits) {
            serveComputerMove(g, p);
            return;
        }
    }
    serveTakeBack(g, p);
}

void ThinkingLoop::serveClick(Gameboard& g, PassState& p, int32_t click) {
    const int cell = Handshake::clickCell(click);
    const int seen = Handshake::clickPly(click);
    if (click < 0 || cell >= CellCount) {
        return;
    }
    // A double click, or a click on a board the player has not seen yet (a move on its way):
    // not played on the other side's turn, but not dropped in silence either.
    if (seen != 0 && seen != g.plyCount) {
        state.refusal = Status::RefusedBoardChanged;
        return;
    }
    if (state.answerOwed && !gameOver(g)) {
        state.refusal = Status::RefusedThinking;
        return;
    }
    const CellContent mover = sideToMove(g);
    const Refusal why = g.placeStone(static_cast<CellIndex>(cell));
    switch (why) {
    case Refusal::None:
        state.refusal = Status::YourMove;
        movedOn(g, g.topPly().move);
        noteMove(g, g.topNode()->rating);
        if (p.mode == Mode::HumanVsComputer) {
            state.computerSide = otherSide(mover);
            // A click that ended the game leaves nothing to answer.
            state.answerOwed = !gameOver(g);
        }
        return;
    case Refusal::GameOver:
        state.refusal = Status::RefusedGameOver;
        return;
    case Refusal::OpeningRule:
        state.refusal = Status::RefusedOpeningRule;
        return;
    case Refusal::Overline:
        state.refusal = Status::RefusedOverline;
        return;
    case Refusal::DoubleFour:
        state.refusal = Status::RefusedDoubleFour;
        return;
    case Refusal::DoubleThree:
        state.refusal = Status::RefusedDoubleThree;
        return;
    case Refusal::OffBoard:
    case Refusal::Occupied:
    case Refusal::NoRoom:
        break;
    }
    state.refusal = Status::YourMove; // a stone, or no room: the board tells it
}

bool ThinkingLoop::takeMovePress(const Gameboard& g, const PassState& p, int32_t press) {
    const int seen = Handshake::movePly(press);
    // Pressed while an answer was on its way: that answer was what the player asked for.
    if (seen != 0 && seen != g.plyCount) {
        return false;
    }
    if (state.answerOwed) {
        hurry = true;
        return true;
    }
    state.answerOwed = true;
    if (p.mode == Mode::HumanVsComputer) {
        state.computerSide = sideToMove(g); // the player hands this side to the computer
    }
    return true;
}

void ThinkingLoop::serveComputerMove(Gameboard& g, PassState& p) {
    state.answerOwed = false;
    hurry = false;
    state.refusal = Status::YourMove;
    const int plies = g.plyCount;
    const CellContent mover = sideToMove(g);
    const int32_t notice = g.playComputerMove();
    // Nothing played (no room left to find a move, or no move at all): the computer-only modes
    // must not ask again and again here, and there is no move to announce.
    state.noMoveAt = nullptr;
    if (g.plyCount == plies) {
        const Node* top = g.topNode();
        state.noMoveAt = top;
        state.noMoveRooms = g.roomsMade;
        state.playRoomExhausted =
            atMemoryLimit(g) && top->candidateCount == 0 && !isDecided(top->rating);
    } else {
        movedOn(g, g.topPly().move);
        noteMove(g, notice);
        if (p.mode == Mode::HumanVsComputer) {
            state.computerSide = mover;
        }
    }
    state.LastMoveCount = g.topNode()->count;
    p.z = g.topNode()->rating;
}

void ThinkingLoop::serveTakeBack(Gameboard& g, PassState& p) {
    const bool pressed = h.TakeBackRequest.exchange(0) != 0;
    if (!pressed && !std::exchange(state.takeBackOwed, false)) {
        return;
    }
    p.served = true;
    state.refusal = Status::YourMove;
    // The player takes back the move the computer was about to answer: no answer now, or the
    // computer would play the player's side.
    if (p.mode == Mode::HumanVsComputer) {
        state.answerOwed = false;
        hurry = false;
    }
    if (state.AutoCountdown > 0) {
        if (p.rootCount > CountdownEndsAt) {
            state.AutoCountdown = 0;
        } else {
            --state.AutoCountdown;
        }
        if (state.AutoCountdown == 0 && p.mode == Mode::ComputerVsComputer) {
            state.rewindOwed = true;
            port.setMode(Mode::HumanVsComputer);
            p.mode = Mode::HumanVsComputer;
        }
    }
    if (g.plyCount > 1) {
        // The player's own Take Back can be redone; the computer-only modes' back-ups cannot.
        if (pressed && !computerPlaysBoth(p.mode) && state.redoCount < CellCount) {
            state.redoCells[state.redoCount++] =
                static_cast<uint8_t>(windowCellOf(g.topPly().move, g.orientation->load()));
        } else {
            state.redoCount = 0;
        }
        g.undoMove();
        positionsGone();
    }
    p.z = g.topNode()->rating;
}

// Puts back, in Human Vs Computer, the player's stone and then the computer's own answer where
// Take Back took one; only past what was taken back does the computer think again.
void ThinkingLoop::serveRedo(Gameboard& g, PassState& p) {
    if (state.redoCount == 0 || gameOver(g)) {
        state.refusal = Status::NothingToRedo;
        return;
    }
    if (state.answerOwed) {
        state.refusal = Status::RefusedThinking;
        return;
    }
    state.refusal = Status::YourMove;
    const CellContent mover = sideToMove(g);
    if (!putBack(g) || p.mode != Mode::HumanVsComputer || mover == state.computerSide ||
        gameOver(g)) {
        return;
    }
    if (state.redoCount == 0) {
        state.answerOwed = true;
    } else if (putBack(g)) {
        state.computerSide = otherSide(mover);
    }
    p.z = g.topNode()->rating;
}

bool ThinkingLoop::putBack(Gameboard& g) {
    const int shown = state.redoCells[--state.redoCount];
    if (g.placeStone(static_cast<CellIndex>(engineCellOf(shown, g.orientation->load()))) !=
        Refusal::None) {
        state.redoCount = 0;
        return false;
    }
    noteMove(g, g.topNode()->rating);
    return true;
}

void ThinkingLoop::movedOn(const Gameboard& g, CellIndex played) {
    // The move Redo would have put back keeps the rest for later.
    if (state.redoCount > 0 &&
        state.redoCells[state.redoCount - 1] == windowCellOf(played, g.orientation->load())) {
        --state.redoCount;
        return;
    }
    state.redoCount = 0;
}

// The computer-only modes play by themselves until the game is over, the computer has found
// no move here, or (for "Calculate debuts", which only fills the tree) the table is full.
bool ThinkingLoop::autoPlayable(const Gameboard& g, const PassState& p) const {
    return state.AutoCountdown != 0 && !gameOver(g) &&
           !stillAt(g, state.noMoveAt, state.noMoveRooms) &&
           !(p.mode == Mode::CalculateDebuts && atMemoryLimit(g));
}

// "Calculate debuts" leaves positions that are no longer balanced: now and then the whole game,
// else one move.
bool ThinkingLoop::debutBackUp(const Gameboard& g, const PassState& p) {
    if (p.mode != Mode::CalculateDebuts || state.AutoCountdown <= 0 || p.balanced ||
        atMemoryLimit(g)) {
        return false;
    }
    if (state.PassCounter % DebutRewindEvery[0] == 0 ||
        state.PassCounter % DebutRewindEvery[1] == 0) {
        state.rewindOwed = true;
    } else {
        state.takeBackOwed = true;
    }
    ++state.PassCounter;
    return true;
}

// Computer Vs Computer waits for its pace before asking for the move, growing nothing
// meanwhile, so every move stays the one it would be at full speed. False: keep waiting.
bool ThinkingLoop::requestAutomaticMove(const PassState& p) {
    if (p.mode == Mode::ComputerVsComputer && now() - state.lastMoveAt < MovePaceMs) {
        sleep(PaceSleepMs);
        return false;
    }
    state.answerOwed = true;
    return true;
}

// The computer-only modes move once the position holds enough positions. Returns whether the
// pass ends here.
bool ThinkingLoop::automaticMove(Gameboard& g, const PassState& p) {
    if (!computerPlaysBoth(p.mode) || !autoPlayable(g, p)) {
        return false;
    }
    const uint32_t k = p.balanced ? budgetCount(p.spin) : UnbalancedMoveCount;
    if (g.topNode()->count < k) {
        return false;
    }
    if (!requestAutomaticMove(p)) {
        publish(g, p);
    }
    return true;
}

// Play needs its position expanded even once growth has used up the table: the reserve, and
// where even that is spent, room made in the table.
bool ThinkingLoop::expandForPlay(Gameboard& g) {
    const ReserveForPlay room(*g.nodeTable);
    state.playRoomExhausted = !g.expand() && !(makeRoom(g) && g.expand());
    return !state.playRoomExhausted;
}

// Past the limit the search goes on where the table can make room: in every mode but
// "Calculate debuts", unless making room here has already freed nothing.
bool ThinkingLoop::canThink(const Gameboard& g, const PassState& p) const {
    return !atMemoryLimit(g) || (p.mode != Mode::CalculateDebuts &&
                                 !stillAt(g, state.nothingToForget, state.nothingToForgetRooms));
}

// Forgets what the game no longer needs; false when nothing was left to forget here.
bool ThinkingLoop::makeRoom(Gameboard& g) {
    if (stillAt(g, state.nothingToForget, state.nothingToForgetRooms)) {
        return false;
    }
    const bool freed = g.makeRoomForGame().positions() != 0;
    state.nothingToForget = freed ? nullptr : g.topNode();
    state.nothingToForgetRooms = g.roomsMade;
    return freed;
}

// Whoever made room, the loop or play: the status bar tells what, and the computer may find
// room again where it found none. Where nothing was forgotten there is nothing to tell.
void ThinkingLoop::noteRoomMade(const Gameboard& g) {
    if (!state.rooms.madeSince(g.roomsMade) || g.lastRoom.positions() == 0) {
        return;
    }
    state.forgotten = g.lastRoom;
    state.roomMadeAt = now();
    state.playRoomExhausted = false;
}

// One growth step while the position's budget allows, else the computer-only modes move or
// back up, else an idle sleep. Returns whether the pass publishes.
bool ThinkingLoop::growOrIdle(Gameboard& g, const PassState& p) {
    const uint32_t here = g.topNode()->count;
    const bool wanted = static_cast<int64_t>(here) < p.budget && isEnterable(p.z) && p.grow;
    bool full = atMemoryLimit(g);
    // At the limit the table makes room for the game, except for "Calculate debuts", whose
    // tree is the opening book it builds.
    if (wanted && full && canThink(g, p) && makeRoom(g)) {
        full = false;
    }
    if (wanted && !full) {
        g.growStep();
        ++state.PassCounter;
        return state.PassCounter % PublishEverySteps == 0;
    }
    // Past the limit the player's clicks still need the position's children.
    if (full && g.topNode()->candidateCount == 0 && isEnterable(p.z)) {
        expandForPlay(g);
    }
    if (p.grow && autoPlayable(g, p)) {
        if (p.balanced || p.mode == Mode::ComputerVsComputer) {
            return !requestAutomaticMove(p);
        }
        state.takeBackOwed = true;
        return false;
    }
    sleep(IdleSleepMs);
    return true;
}

void ThinkingLoop::publish(Gameboard& g, const PassState& p) {
    Snapshot s;
    g.listChildren();
    int lowest = LowestRatingStart;
    int highest = 0;
    for (int i = 0; i < g.childCount; ++i) {
        const int r = g.childNodes[i]->rating;
        lowest = r < lowest ? r : lowest;
        highest = r > highest ? r : highest;
    }
    for (int i = 0; i < g.childCount; ++i) {
        const int r = g.childNodes[i]->rating;
        s.RatingMap[g.childCells[i]] = static_cast<uint8_t>(
            (r - lowest + 1) * ShadeRange / (highest - lowest + 1) + FaintestShade);
    }
    describePosition(g, s);
    s.forgotten = state.forgotten;
    s.roomsMade = state.rooms.seen;
    s.answerOwed = state.answerOwed && !gameOver(g);
    s.redoCount = state.redoCount;
    if (state.AutoCountdown == 0 && s.answerOwed) {
        s.thinkingBudget = p.threshold;
        s.thinkingSearched = std::min(uint32_t{g.topNode()->count}, p.threshold);
    }
    s.status = status(g, p);
    h.publish(s);
    port.invalidate();
}

Status ThinkingLoop::status(const Gameboard& g, const PassState& p) const {
    if (state.refusal != Status::YourMove) {
        return state.refusal;
    }
    if (gameOver(g)) {
        return Status::GameOver;
    }
    if (now() - state.roomMadeAt < RoomMadeShownMs) {
        return Status::RoomMade;
    }
    if (state.playRoomExhausted && g.topNode()->candidateCount == 0) {
        return Status::OutOfMemory;
    }
    if (atMemoryLimit(g)) {
        return Status::MemoryLimit;
    }
    // The computer-only modes go on by themselves, also where the countdown has just run out
    // (a tree past CountdownEndsAt positions) and the next pass starts it again.
    if (state.AutoCountdown != 0 ||
        (computerPlaysBoth(p.mode) && !stillAt(g, state.noMoveAt, state.noMoveRooms))) {
        return Status::Auto;
    }
    if (h.RewindRequest.load() != 0 || h.MoveRequest.load() != 0 || h.TakeBackRequest.load() != 0 ||
        h.RedoRequest.load() != 0 || h.ClickedCell.load() != NoCell || state.answerOwed ||
        state.takeBackOwed || state.rewindOwed) {
        return Status::Wait;
    }
    if (p.mode == Mode::HumanVsComputer && state.computerSide == sideToMove(g)) {
        return Status::ComputerSideToMove;
    }
    return Status::YourMove;
}

void ThinkingThread::start() {
    if (!worker.joinable()) {
        worker = std::thread([this] { loop.run(); });
    }
}

void ThinkingThread::stopAndJoin() {
    h.requestStop();
    if (worker.joinable()) {
        worker.join();
    }
}
