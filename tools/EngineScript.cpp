#include "EngineScript.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "TerminalTools.h"
#include "TextTable.h"

namespace {

constexpr int64_t MaxGrowSteps = 100000000;

int scriptError(int line, const std::string& what) {
    std::cerr << "line " << line << ": " << what << "\n";
    return 2;
}

// The refused argument, for a script message.
std::string given(bool hasArg, const std::string& arg) {
    return hasArg ? ", not " + quotedInput(arg) : std::string();
}

} // namespace

int runScript(std::istream& in, uint64_t memoryLimit) {
    std::unique_ptr<EngineSet> set;
    std::string text;
    int lineNo = 0;
    // One byte beyond the longest line tells a cut line from one that fits.
    while (readLine(in, text, MaxTerminalLine + 1, LongLine::Stop)) {
        ++lineNo;
        if (text.size() > MaxTerminalLine) {
            return scriptError(lineNo,
                               "a line longer than " + std::to_string(MaxTerminalLine) + " bytes");
        }
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text.erase(hash);
        }
        std::istringstream words(text);
        std::string cmd;
        if (!(words >> cmd)) {
            continue;
        }
        std::string arg, extra;
        const bool hasArg = static_cast<bool>(words >> arg);
        if (words >> extra) {
            return scriptError(lineNo, "too many arguments to " + quotedInput(cmd));
        }
        int64_t value = 0;
        if (cmd == "new") {
            if (!hasArg || !parseInt(arg, 0, GameRuleCount - 1, value)) {
                return scriptError(lineNo, "new takes a rule, " +
                                               CommandLine::rangeText(0, GameRuleCount - 1) +
                                               given(hasArg, arg));
            }
            set.reset();
            set = newEngine(gameRuleOf(value), memoryLimit);
            if (!set) {
                return scriptError(lineNo, "the memory limit leaves no room for a new engine");
            }
            continue;
        }
        const bool takesArg = cmd == "grow" || cmd == "click";
        if (!takesArg && cmd != "computer" && cmd != "undo" && cmd != "rewind" && cmd != "dump" &&
            cmd != "forbidden") {
            return scriptError(lineNo, "unknown command " + quotedInput(cmd));
        }
        if (takesArg != hasArg) {
            return scriptError(lineNo,
                               takesArg ? cmd + " needs a number" : cmd + " takes no argument");
        }
        if (!set) {
            return scriptError(lineNo, cmd + " before new");
        }
        Gameboard& g = set->engine;
        if (cmd == "grow") {
            if (!parseInt(arg, 0, MaxGrowSteps, value)) {
                return scriptError(lineNo, "grow takes a count of steps, " +
                                               CommandLine::rangeText(0, MaxGrowSteps) +
                                               given(true, arg));
            }
            for (int64_t i = 0; i < value; ++i) {
                g.growStep();
            }
        } else if (cmd == "click") {
            if (!parseInt(arg, 0, CellCount - 1, value)) {
                return scriptError(lineNo, "click takes a cell from 0 to 224" + given(true, arg));
            }
            const bool played = g.placeStone(static_cast<CellIndex>(value)) == Refusal::None;
            const uint8_t shown = set->orientationBits();
            std::printf("click %d -> %d flags %d %d %d\n", static_cast<int>(value), played ? 1 : 0,
                        (shown & FlipColumns) != 0, (shown & FlipRows) != 0,
                        (shown & Transposed) != 0);
        } else if (cmd == "computer") {
            const int plies = g.plyCount;
            const int32_t rating = g.playComputerMove();
            const int cell = g.plyCount > plies ? g.topPly().move : NoCell;
            std::printf("computer -> %d cell %d\n", rating, cell);
        } else if (cmd == "undo") {
            if (g.plyCount > 1) {
                g.undoMove();
            }
        } else if (cmd == "rewind") {
            g.rewindToRoot();
        } else if (cmd == "forbidden") {
            std::printf("forbidden");
            for (int c = 0; c < CellCount; ++c) {
                const Forbidden why = g.board[c] <= Candidate
                                          ? g.forbiddenAt(static_cast<CellIndex>(c))
                                          : Forbidden::None;
                if (why != Forbidden::None) {
                    std::string kind = texts::forbiddenText(why);
                    std::replace(kind.begin(), kind.end(), ' ', '-');
                    std::printf(" %d:%s", c, kind.c_str());
                }
            }
            std::printf("\n");
        } else {
            char line[200];
            set->tables.log.logLine(line, sizeof line);
            const Node* root = g.rootNode();
            const Node* top = g.topNode();
            std::printf("ply=%d top=%d rootCount=%u rootRating=%d topCount=%u topRating=%d "
                        "topCandidates=%d maxPly=%d hits=%" PRId64 " ageCollisions=%" PRId64
                        " chainMisses=%" PRId64 " bucketMisses=%" PRId64
                        " log=\"%s\" r10k=%d r20k=%d r10kL=%d r20kL=%d\n",
                        g.plyCount, g.topPly().move, root->count, root->rating, top->count,
                        top->rating, top->candidateCount, g.maxPlyReached, set->tables.log.hits,
                        set->tables.log.ageCollisions, set->tables.log.chainMisses,
                        set->tables.log.bucketMisses, line, set->tables.log.reached10000,
                        set->tables.log.reached20000, set->tables.log.reached10000Large,
                        set->tables.log.reached20000Large);
            g.listChildren();
            std::printf("children");
            for (int i = 0; i < g.childCount; ++i) {
                std::printf(" %d:%d:%u", g.childCells[i], g.childNodes[i]->rating,
                            g.childNodes[i]->count);
            }
            std::printf("\n");
        }
    }
    std::fflush(stdout);
    if (in.bad()) {
        std::cerr << "line " << lineNo + 1 << ": the script cannot be read\n";
        return 2;
    }
    return 0;
}

const char* const ScriptHelp =
    R"(Without --script, a game in the terminal: type help at its prompt for the commands.

Script commands, one a line, # starting a comment, and what each prints:
  new RULE       a fresh engine under rule 0 to 3, numbered as --rule; prints
                 nothing
  grow N         N growth steps, 0 to 100000000; prints nothing. Raw growth: every
                 step runs, and after five in a row each still adds 1 to topCount
  click CELL     offers engine cell CELL (0 to 224, row x 15 + column) as a click:
                   click CELL -> 0|1 flags FC FR T
                 1 when played; FC FR T: the display's column flip, row flip and
                 transposition after the click, each 0 or 1
  computer       the computer's move:
                   computer -> RATING cell CELL
                 (RATING -32600 and CELL 255 when there is no move)
  undo           takes back a move, never the centre stone; prints nothing
  rewind         goes back to the centre stone; prints nothing
  forbidden      the empty cells renju forbids the side to move, in cell order:
                   forbidden CELL:KIND ...
                 KIND overline, double-four or double-three; the word alone when
                 there is none (any rule but 3, or noughts to move)
  dump           the position, the table's statistics and the top position's children:
                   ply=N top=CELL rootCount=N rootRating=R topCount=N topRating=R
                   topCandidates=N maxPly=N hits=N ageCollisions=N chainMisses=N
                   bucketMisses=N log="TEXT" r10k=N r20k=N r10kL=N r20kL=N
                   children CELL:RATING:COUNT ...
                 (the first of the two lines is printed as one line)

Exit status: 0 when done, 2 for a bad option or script line (a script error
reads "line N: what" on standard error), 1 when memory runs out or standard
output cannot be written.
)";

int runScriptFile(const std::string& path, uint64_t memoryLimit) {
    if (path == "-") {
        return runScript(std::cin, memoryLimit);
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        std::cerr << "korvalt-cli: cannot read the script " << quotedInput(path)
                  << ": it is a directory\n";
        return 2;
    }
    std::ifstream file(path);
    if (!file) {
        std::cerr << "korvalt-cli: cannot read the script " << quotedInput(path) << ": "
                  << std::strerror(errno) << "\n";
        return 2;
    }
    return runScript(file, memoryLimit);
}
