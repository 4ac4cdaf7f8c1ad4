#pragma once

// Replays recorded games through the protocol engine at a node budget: the opponent's recorded
// moves go in one by one, and each of Korvalt's answers is timed and set beside the record.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct RecordedMove {
    int x; ///< column, from 0 at the left
    int y; ///< row, from 0 at the top
};

/// One game a line: the side Korvalt played, X (first) or O (second), then every move as x,y,
/// the centre first.
struct RecordedGame {
    int line; ///< in the file, from 1
    bool korvaltFirst;
    std::vector<RecordedMove> moves;
};

/// The games of a file, or a one-line reason why it cannot be read. Blank lines and lines
/// that open with # are skipped.
struct RecordedGames {
    std::vector<RecordedGame> games;
    std::string error;
};
RecordedGames readRecordedGames(std::istream& in);

/// Whether the last move of a record makes five or more in a row.
bool endsInFive(const std::vector<RecordedMove>& moves);

struct ReplayedAnswer {
    RecordedMove opponent;
    RecordedMove reply;
    std::optional<RecordedMove> recorded; ///< none past the end of the record
    double growthSeconds;
    uint64_t positions;
    uint64_t lookups;
    long steps;
    double longestStepSeconds;
};

enum class ReplayEnd : uint8_t {
    GameOver,   ///< a move made five in a row, or filled the board
    RecordEnds, ///< the record stops with the game still open
    Occupied,   ///< a recorded opponent move lands on a stone: the replies changed
    Refused,    ///< the engine refused a recorded move or gave no answer
};

struct ReplayedGame {
    const RecordedGame* game;
    bool freshEngine;
    std::vector<ReplayedAnswer> answers;
    int matched; ///< answers, from the first, that are the recorded ones
    ReplayEnd end;
    std::string how; ///< the end in words
};

/// Plays the games in order on one engine, as a manager keeps one process, except that a game
/// whose record stops before five in a row (the manager gave it up on an answer of Korvalt's
/// it refused) is followed by a fresh engine, as the manager starts one.
std::vector<ReplayedGame> replayGames(const std::vector<RecordedGame>& games,
                                      uint32_t budgetThousands);

void printReplay(std::ostream& out, const std::vector<ReplayedGame>& games, const std::string& file,
                 uint32_t budgetThousands);
/// The same as one line of JSON.
void printReplayJson(std::ostream& out, const std::vector<ReplayedGame>& games,
                     const std::string& file, uint32_t budgetThousands);
