#pragma once

#include <cstdint>

#include "Gameboard.h"

// The computer answers once the position holds the budget, or at once when the game there is
// nearly decided or has a single move.
inline bool readyToMove(const Gameboard& g, uint32_t budget) {
    const Node* top = g.topNode();
    return top->count >= budget || isNearlyDecided(top->rating) || top->candidateCount == 1;
}

// Grows under the game position until the computer may move or keepGoing() refuses another
// step. At the memory limit it makes room for the game and goes on, telling roomMade what was
// forgotten; it stops early where growth cannot go on (a decided position, a subtree that no
// longer grows, a table that has nothing left to forget).
template <typename KeepGoing, typename RoomMade>
void thinkWhile(Gameboard& g, uint32_t budget, KeepGoing keepGoing, RoomMade roomMade) {
    uint32_t lastCount = g.topNode()->count;
    int stalled = 0;
    while (!readyToMove(g, budget) && keepGoing()) {
        const int r = g.topNode()->rating;
        if (!isEnterable(r)) {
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
        if (stalled > 1000) {
            return;
        }
    }
}

template <typename KeepGoing> void thinkWhile(Gameboard& g, uint32_t budget, KeepGoing keepGoing) {
    thinkWhile(g, budget, keepGoing, [](const Forgotten&) {});
}

// Grows under the game position until the computer may move.
inline void thinkUntilReady(Gameboard& g, uint32_t budget) {
    thinkWhile(g, budget, [] { return true; });
}
