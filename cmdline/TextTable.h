#pragma once

// What the programs tell a player, in two languages, as plain data: pairs of an English text
// and its Russian, numbered from 1. The game window copies the table into its hidden DBank list
// and reads a pair in the player's language from there; the terminal programs speak English.

#include <string>

#include "Gameboard.h"

namespace texts {

/// The pairs the window shows by name; the others are in the table but never shown.
enum Pair : int {
    Move = 3,
    MoveHint = 4,
    TakeBack = 5,
    Restart = 6,
    Goes = 12, ///< after "X" or "O": whose turn it is
    About = 15,
    // Beyond the first twenty: situations the first version never reached at rest.
    GameOver = 21,
    MemoryLimit = 22,
    OutOfMemory = 23,
    NotEnoughMemory = 24,
    RefusedOpeningRule = 25,
    RefusedGameOver = 26,
    CrossesWin = 27,
    NoughtsWin = 28,
    Draw = 29,
    GameOverTurn = 30, ///< in place of whose turn it is
    RoomMade = 31,
    Thinking = 32, ///< after "Please wait..": how far the computer has got towards its answer
    YourMove = 33,
    Wait = 34,
    Auto = 35,
    RefusedThinking = 36,
    RefusedBoardChanged = 37,
    ComputerSideToMove = 38,
    RoomMadeUnreachable = 39, ///< RoomMade where only positions out of the game's reach went
    RoomMadeDeep = 40,        ///< RoomMade where only the deepest positions went
    // The result of a finished game, alone: for the end-of-game box.
    CrossesWon = 41,
    NoughtsWon = 42,
    BoardFull = 43,
    NothingToRedo = 44,
    Redo = 45,
    MoveNumbers = 46,
    Coordinates = 47,
    RefusedOverline = 48,
    RefusedDoubleFour = 49,
    RefusedDoubleThree = 50,
};
constexpr int PairCount = 50;
constexpr int English = 1;
constexpr int Russian = 2;

/// English, then Russian, pair by pair; trailing blanks belong to the texts.
extern const char* const Table[2 * PairCount];

/// Where a pair's text in a language stands in the table.
constexpr int itemOf(int pair, int language) {
    return 2 * (pair - 1) + (language - 1);
}

/// The status of a finished game: who won, or a draw.
Pair resultPair(GameEnd end, int shownPly);
/// The result alone, for the end-of-game box.
Pair shortResultPair(GameEnd end, int shownPly);

/// What making room forgot, as far as it happened: the pair, whose %1 (and %2) take the
/// figures in the order of forgottenFigures.
Pair roomMadePair(const Forgotten& f);
/// The figures of that pair, the first in [0] and any second in [1].
void forgottenFigures(const Forgotten& f, uint64_t (&figures)[2]);
/// The same in English, for a terminal.
std::string forgottenText(const Forgotten& f);

/// Why renju forbids the crosses a point, in English: "overline", "double four" or
/// "double three"; "allowed" for a point it does not forbid.
const char* forbiddenText(Forbidden why);

} // namespace texts
