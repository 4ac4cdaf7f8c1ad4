#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KorvaltVersion.h"
#include "Pbrain.h"
#include "Referee.h"

namespace {

// One protocol session in-process, with the tests' own record of the manager's board beside it.
class Session {
public:
    explicit Session(uint32_t budgetThousands = 1, bool debug = false)
        : brain(out, PbrainOptions{budgetThousands, debug}) {}

    /// Feeds a line; the answer lines it wrote, MESSAGE lines kept apart in `messages`.
    std::vector<std::string> send(const std::string& line) {
        const std::size_t from = out.str().size();
        running = brain.feed(line);
        std::vector<std::string> answers;
        std::istringstream written(out.str().substr(from));
        std::string l;
        while (std::getline(written, l)) {
            if (l.rfind("MESSAGE ", 0) == 0 || l.rfind("DEBUG ", 0) == 0) {
                messages.push_back(l);
            } else {
                answers.push_back(l);
            }
        }
        return answers;
    }

    /// Whether the engine's view of the board is the record's, stone for stone.
    ::testing::AssertionResult sameBoard() const {
        for (int y = 0; y < RefereeBoard::Side; ++y) {
            for (int x = 0; x < RefereeBoard::Side; ++x) {
                if (brain.stoneAt(x, y) != record.at(x, y)) {
                    return ::testing::AssertionFailure()
                           << "at " << x << "," << y << " the engine shows " << brain.stoneAt(x, y)
                           << ", the record " << record.at(x, y);
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    std::ostringstream out;
    Pbrain brain;
    RefereeBoard record;
    std::vector<std::string> messages;
    bool running = true;
};

// One line of a transcript and what must come back:
//   ""            no answer (after a YXBOARD's DONE, its stones go on the record)
//   "move"        one legal move on the record, played there
//   "ERROR:text"  one ERROR line containing text (and "UNKNOWN:text" likewise)
//   "stop"        no answer, and the session ends
//   anything else exactly that line (a move is also played on the record)
// In the input, $near is the first free cell next to a stone and $last the last stone.
struct Line {
    std::string in;
    std::string expect;
};
struct Transcript {
    const char* name;
    std::vector<Line> lines;
};

std::vector<Line> joined(std::initializer_list<std::vector<Line>> parts) {
    std::vector<Line> all;
    for (const std::vector<Line>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The opponent's crosses hold a four that Korvalt must stop at 7,12, and two twos that cross at
// 9,7, a double three there.
const std::vector<Line> fourAndTwoTwos = {
    {"START 15", "OK"}, {"BOARD", ""},  {"7,7,2", ""},    {"8,7,2", ""},  {"9,8,2", ""},
    {"9,9,2", ""},      {"3,12,2", ""}, {"4,12,2", ""},   {"5,12,2", ""}, {"6,12,2", ""},
    {"2,12,1", ""},     {"0,0,1", ""},  {"14,0,1", ""},   {"0,14,1", ""}, {"14,14,1", ""},
    {"14,7,1", ""},     {"0,7,1", ""},  {"DONE", "7,12"},
};

std::string substituted(std::string in, const RefereeBoard& record) {
    const auto replace = [&in](const std::string& key, const std::string& by) {
        const std::size_t at = in.find(key);
        if (at != std::string::npos) {
            in.replace(at, key.size(), by);
        }
    };
    const std::vector<Move> near = record.freeNeighbours();
    replace("$near", near.empty() ? "7,7" : moveText(near.front()));
    replace("$last", record.stones() > 0 ? moveText(record.history().back()) : "7,7");
    return in;
}

// The command word of a line, in capitals.
std::string commandOf(const std::string& line) {
    const std::size_t from = line.find_first_not_of(' ');
    if (from == std::string::npos) {
        return "";
    }
    std::string word = line.substr(from, line.find_first_of(" \r", from) - from);
    for (char& c : word) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return word;
}

std::string withoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\r'; });
    return text;
}

// What follows the command word, without spaces and CR.
std::string argumentOf(const std::string& line) {
    const std::size_t word = line.find_first_not_of(' ');
    return withoutBlanks(line.substr(line.find_first_of(" \r", word)));
}

// Puts a BOARD's stones on the record, the centre's side first and the sides taking turns.
void recordBoard(RefereeBoard& record, const std::vector<std::string>& stones) {
    struct S {
        Move m;
        int field;
    };
    std::vector<S> given;
    int first = 1;
    record.clear();
    if (stones.empty()) {
        return;
    }
    for (const std::string& s : stones) {
        const std::size_t c2 = s.rfind(',');
        const std::optional<Move> m = parseMove(s.substr(0, c2));
        given.push_back({*m, s[c2 + 1] - '0'});
        if (m->x == 7 && m->y == 7) {
            first = given.back().field;
        }
    }
    record.play({7, 7});
    std::vector<bool> used(given.size(), false);
    for (std::size_t i = 0; i < given.size(); ++i) {
        used[i] = given[i].m == Move{7, 7};
    }
    for (int side = 3 - first, placed = 1; placed < static_cast<int>(given.size());
         side = 3 - side, ++placed) {
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (!used[i] && given[i].field == side) {
                used[i] = true;
                record.play(given[i].m);
                break;
            }
        }
    }
}

// Every move Korvalt answers is checked against the record, and under renju (INFO rule 4) its
// first player's moves against the referee's forbidden points.
void runTranscript(const Transcript& t) {
    Session s;
    std::vector<std::string> boardLines;
    std::string block; // the command whose lines run up to DONE
    bool renju = false;
    for (const Line& line : t.lines) {
        const std::string in = substituted(line.in, s.record);
        SCOPED_TRACE(std::string(t.name) + ": " + in);
        const std::string command = commandOf(in);
        const std::vector<std::string> got = s.send(in);
        const std::string& e = line.expect;
        if (block.empty() && command == "INFO" && in.find(" rule ") != std::string::npos) {
            renju = argumentOf(in) == "rule4";
        }
        if (e.empty() || e == "stop") {
            EXPECT_TRUE(got.empty()) << got.front();
            EXPECT_EQ(s.running, e.empty());
            if (!block.empty() && command != "DONE") {
                boardLines.push_back(withoutBlanks(in));
            } else if (command == "DONE" && block == "YXBOARD") {
                recordBoard(s.record, boardLines);
                block.clear();
                boardLines.clear();
            }
            if (block.empty() &&
                (command == "BOARD" || command == "YXBOARD" || command == "SWAP2BOARD")) {
                block = command;
            }
            EXPECT_TRUE(s.sameBoard());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        const std::string& answer = got.front();
        const bool refusal = e.rfind("ERROR:", 0) == 0 || e.rfind("UNKNOWN:", 0) == 0;
        const std::size_t colon = e.find(':');
        if (refusal) {
            EXPECT_EQ(answer.rfind(e.substr(0, colon) + " ", 0), 0u) << answer;
            EXPECT_NE(answer.find(e.substr(colon + 1)), std::string::npos) << answer;
            // A refused command leaves the game as it was: the record stays.
        } else if (e == "move" || parseMove(e)) {
            const std::optional<Move> m = parseMove(answer);
            ASSERT_TRUE(m.has_value()) << answer;
            if (e != "move") {
                EXPECT_EQ(answer, e);
            }
            if (command == "TURN") {
                ASSERT_TRUE(s.record.play(*parseMove(argumentOf(in))));
            } else if (command == "DONE") {
                recordBoard(s.record, boardLines);
            }
            EXPECT_FALSE(renju && s.record.sideToMove() == 1 && s.record.isFree(*m) &&
                         s.record.forbiddenForFirst(*m))
                << "the engine played " << answer << ", which renju forbids it";
            EXPECT_TRUE(s.record.play(*m)) << "the engine played on " << answer;
        } else {
            EXPECT_EQ(answer, e);
            if (answer == "OK" && command == "TAKEBACK") {
                s.record.undo();
            } else if (answer == "OK") {
                s.record.clear();
            }
        }
        if (command == "DONE") {
            block.clear();
            boardLines.clear();
        }
        EXPECT_TRUE(s.sameBoard());
    }
}

TEST(Pbrain, TranscriptsAnswerEveryCommand) {
    const std::string about = std::string("name=\"Korvalt\", version=\"") + KorvaltVersion +
                              "\", author=\"Korvalt team\", country=\"International\", "
                              "www=\"https://korvalt.example.org/\", email=\"team@example.org\"";
    const Transcript transcripts[] = {
        {"first player with take-backs",
         {{"START 15", "OK"},
          {"BEGIN", "7,7"},
          {"TURN $near", "move"},
          {"TURN $near", "move"},
          {"TAKEBACK $last", "OK"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "move"},
          {"TURN $near", "move"}}},
        // The engine places stones strictly in turn: after Korvalt's own stone is taken back,
        // an opponent's stone would go down as Korvalt's.
        {"an opponent's stone in Korvalt's turn, Korvalt first",
         {{"START 15", "OK"},
          {"BEGIN", "7,7"},
          {"TURN 0,0", "move"},
          {"TAKEBACK $last", "OK"},
          {"TURN 8,7", "ERROR:TURN 8,7 is out of turn: it is Korvalt's turn to move, after the "
                       "opponent's 0,0"},
          {"TURN $near", "ERROR:out of turn"},
          {"TAKEBACK $last", "OK"},
          {"TURN 8,7", "move"},
          {"TURN $near", "move"}}},
        {"an opponent's stone in Korvalt's turn, Korvalt second",
         {{"START 15", "OK"},
          {"TURN 7,7", "move"},
          {"TURN $near", "move"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "ERROR:out of turn: it is Korvalt's turn"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "move"},
          {"TAKEBACK $last", "OK"},
          {"TAKEBACK $last", "OK"},
          {"TAKEBACK $last", "OK"},
          {"TURN 8,8", "ERROR:out of turn"},
          {"TAKEBACK 7,7", "OK"},
          // An empty board settles no side: this game Korvalt opens.
          {"BEGIN", "7,7"},
          {"TURN $near", "move"}}},
        {"a board after a take-back settles the sides anew",
         {{"START 15", "OK"},
          {"BEGIN", "7,7"},
          {"TURN 8,8", "move"},
          {"TAKEBACK $last", "OK"},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"8,8,1", ""},
          {"6,6,2", ""},
          {"DONE", "move"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "ERROR:out of turn"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "move"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"8,8,2", ""},
          {"DONE", "move"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "ERROR:out of turn"},
          {"TAKEBACK $last", "OK"},
          {"TURN $near", "move"}}},
        {"second player, then a new game",
         {{"START 15", "OK"},
          {"TURN 7,7", "move"},
          {"TURN $near", "move"},
          {"RESTART", "OK"},
          {"BEGIN", "7,7"},
          {"START 15", "OK"},
          {"TURN 7,7", "move"}}},
        {"board sizes",
         {{"START 20", "ERROR:15x15 board only"},
          {"START", "ERROR:board size"},
          {"START fifteen", "ERROR:\"fifteen\""},
          {"RECTSTART 20,15", "ERROR:15x15 board only"},
          {"RECTSTART 15,15", "OK"},
          {"RESTART now", "ERROR:no argument"},
          {"RESTART", "OK"}}},
        {"nothing before START",
         {{"TURN 7,7", "ERROR:START 15 comes first"},
          {"BEGIN", "ERROR:START 15 comes first"},
          {"RESTART", "ERROR:START 15 comes first"},
          {"TAKEBACK 7,7", "ERROR:no stone"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"DONE", "ERROR:START 15 comes first"},
          {"START 15", "OK"},
          {"BEGIN", "7,7"}}},
        {"stones the engine refuses",
         {{"START 15", "OK"},
          {"TURN 8,8", "ERROR:centre, 7,7"},
          {"BEGIN", "7,7"},
          {"TURN 7,7", "ERROR:7,7 is taken"},
          {"TURN 15,0", "ERROR:off the board"},
          {"TURN -1,3", "ERROR:off the board"},
          {"TURN 3", "ERROR:takes x,y"},
          {"TURN a,b", "ERROR:takes x,y"},
          {"TURN 1,2,3", "ERROR:takes x,y"},
          {"TURN 0,0", "move"},
          {"TURN 0,0", "ERROR:0,0 is taken"},
          {"BEGIN", "ERROR:empty board"},
          {"BEGIN now", "ERROR:no argument"},
          {"TURN $near", "move"}}},
        {"take-backs the engine refuses",
         {{"START 15", "OK"},
          {"TAKEBACK 7,7", "ERROR:no stone"},
          {"BEGIN", "7,7"},
          {"TAKEBACK 8,8", "ERROR:not the last stone: that is 7,7"},
          {"TAKEBACK x", "ERROR:takes x,y"},
          {"TAKEBACK 7,7", "OK"},
          {"BEGIN", "7,7"}}},
        // Rules 0, 1 and 4 are played, and may change in the middle of a game; any other is
        // refused at the next move, and at a YXBOARD or YXSHOWFORBID.
        {"rules",
         {{"INFO rule 2", ""},
          {"START 15", "OK"},
          {"BEGIN", "ERROR:INFO rule 2 asks for a continuous game: Korvalt plays rule 0 (five or "
                    "more in a row), 1 (exactly five) and 4 (renju) only"},
          {"TURN 7,7", "ERROR:4 (renju) only"},
          {"INFO rule 5", ""},
          {"BEGIN", "ERROR:asks for exactly five, renju:"},
          {"YXSHOWFORBID", "ERROR:asks for exactly five, renju:"},
          {"YXBOARD", ""},
          {"DONE", "ERROR:asks for exactly five, renju:"},
          {"INFO rule 8", ""},
          {"BEGIN", "ERROR:caro"},
          {"INFO rule 1", ""},
          {"BEGIN", "7,7"},
          {"TURN $near", "move"},
          {"INFO rule 4", ""},
          {"TURN $near", "move"},
          {"INFO rule 0", ""},
          {"TURN $near", "move"}}},
        // The opponent's crosses make six in a row, replayed so that no five stands before it:
        // no game's end under exactly five, a win under five or more. Exactly five ends it.
        {"exactly five",
         {{"INFO rule 1", ""},
          {"START 15", "OK"},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"8,7,2", ""},
          {"9,7,2", ""},
          {"11,7,2", ""},
          {"12,7,2", ""},
          {"10,7,2", ""},
          {"0,0,1", ""},
          {"0,14,1", ""},
          {"14,0,1", ""},
          {"14,14,1", ""},
          {"7,0,1", ""},
          {"DONE", "move"},
          {"INFO rule 0", ""},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"8,7,2", ""},
          {"9,7,2", ""},
          {"11,7,2", ""},
          {"12,7,2", ""},
          {"10,7,2", ""},
          {"0,0,1", ""},
          {"0,14,1", ""},
          {"14,0,1", ""},
          {"14,14,1", ""},
          {"7,0,1", ""},
          {"DONE", "ERROR:BOARD holds a finished game: 10,7 made five in a row"},
          {"INFO rule 1", ""},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"8,7,2", ""},
          {"9,7,2", ""},
          {"10,7,2", ""},
          {"11,7,2", ""},
          {"0,0,1", ""},
          {"0,14,1", ""},
          {"14,0,1", ""},
          {"14,14,1", ""},
          {"DONE", "ERROR:BOARD holds a finished game: 11,7 made five in a row"}}},
        // Korvalt's crosses with 8,7 between two and three of their own: five or more under
        // rule 0, an overline that renju forbids them.
        {"renju keeps Korvalt's crosses off a forbidden point",
         {{"INFO rule 0", ""}, {"START 15", "OK"}, {"BOARD", ""},       {"7,7,1", ""},
          {"5,7,1", ""},       {"6,7,1", ""},      {"9,7,1", ""},       {"10,7,1", ""},
          {"0,0,2", ""},       {"0,14,2", ""},     {"14,0,2", ""},      {"14,14,2", ""},
          {"7,0,2", ""},       {"DONE", "8,7"},    {"INFO rule 4", ""}, {"BOARD", ""},
          {"7,7,1", ""},       {"5,7,1", ""},      {"6,7,1", ""},       {"9,7,1", ""},
          {"10,7,1", ""},      {"0,0,2", ""},      {"0,14,2", ""},      {"14,0,2", ""},
          {"14,14,2", ""},     {"7,0,2", ""},      {"DONE", "move"},    {"TURN $near", "move"}}},
        // Under renju the noughts win with six.
        {"renju lets Korvalt's noughts win with six",
         {{"INFO rule 4", ""},
          {"START 15", "OK"},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"4,6,1", ""},
          {"0,0,2", ""},
          {"5,6,1", ""},
          {"0,14,2", ""},
          {"6,6,1", ""},
          {"14,0,2", ""},
          {"8,6,1", ""},
          {"14,14,2", ""},
          {"9,6,1", ""},
          {"14,7,2", ""},
          {"DONE", "7,6"},
          {"TURN $near", "ERROR:the game is over: 7,6 made five in a row"}}},
        {"renju refuses the opponent's stone on a forbidden point",
         joined({{{"INFO rule 4", ""}},
                 fourAndTwoTwos,
                 {{"TURN 9,7", "ERROR:9,7 is forbidden to the first player under renju: a double "
                               "three"},
                  {"TURN 9,6", "move"}}})},
        // The same double three played under rule 0 breaks renju once that is asked for: the
        // game is refused until the stone is taken back.
        {"a rule that the game in progress breaks",
         joined(
             {fourAndTwoTwos,
              {{"TURN 9,7", "move"},
               {"INFO rule 4", ""},
               {"TURN $near", "ERROR:the game in progress breaks renju, the rule now in play: the "
                              "first player's 9,7 stands on a double three"},
               {"TAKEBACK $last", "OK"},
               {"TAKEBACK 9,7", "OK"},
               {"TURN 9,7", "ERROR:9,7 is forbidden to the first player under renju"},
               {"TURN 9,6", "move"}}})},
        // The analysis boards' commands: a position set without a move, and the points renju
        // forbids the side to move in it.
        {"analysis boards",
         {{"INFO rule 4", ""},
          {"START 15", "OK"},
          {"YXSHOWFORBID", "FORBID ."},
          {"YXBOARD", ""},
          {"7,7,1", ""},
          {"0,0,2", ""},
          {"8,7,1", ""},
          {"0,14,2", ""},
          {"9,8,1", ""},
          {"14,0,2", ""},
          {"9,9,1", ""},
          {"14,14,2", ""},
          {"DONE", ""},
          {"YXSHOWFORBID", "FORBID 0907."},
          {"yxshowforbid\r", "FORBID 0907."},
          {"YXSHOWFORBID 1", "ERROR:YXSHOWFORBID takes no argument"},
          {"TURN 9,7", "ERROR:out of turn"},
          {"YXBOARD", ""},
          {"7,7,1", ""},
          {"8,7,1", ""},
          {"0,0,2", ""},
          {"9,8,1", ""},
          {"DONE", "ERROR:YXBOARD gives 3 stones of the side on the centre and 1 stone of the "
                   "other: no game played in turns holds them"},
          {"YXSHOWFORBID", "FORBID 0907."},
          // A double three and an overline, listed row by row.
          {"YXBOARD", ""},
          {"7,7,1", ""},
          {"0,0,2", ""},
          {"8,7,1", ""},
          {"0,14,2", ""},
          {"9,8,1", ""},
          {"14,0,2", ""},
          {"9,9,1", ""},
          {"14,14,2", ""},
          {"3,3,1", ""},
          {"13,0,2", ""},
          {"4,3,1", ""},
          {"13,14,2", ""},
          {"6,3,1", ""},
          {"12,0,2", ""},
          {"7,3,1", ""},
          {"12,14,2", ""},
          {"8,3,1", ""},
          {"11,0,2", ""},
          {"DONE", ""},
          {"YXSHOWFORBID", "FORBID 05030907."},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"0,0,2", ""},
          {"DONE", "move"},
          {"YXSHOWFORBID", "FORBID ."},
          // Fields by colour, the second player to move: the side to move is Korvalt's all
          // the same, and its stones are never forbidden.
          {"YXBOARD", ""},
          {"7,7,1", ""},
          {"0,0,2", ""},
          {"8,7,1", ""},
          {"0,14,2", ""},
          {"9,8,1", ""},
          {"14,0,2", ""},
          {"9,9,1", ""},
          {"14,14,2", ""},
          {"3,3,1", ""},
          {"DONE", ""},
          {"YXSHOWFORBID", "FORBID ."},
          {"TURN 9,7", "ERROR:out of turn"},
          {"YXBOARD", ""},
          {"DONE", ""},
          {"YXSHOWFORBID", "FORBID ."},
          {"BEGIN", "7,7"}}},
        // A crosses' six can stand in no order of play: each of its stones would be last
        // somewhere, and an overline or a five comes first. A finished game is set, and takes
        // no move.
        {"analysis boards renju refuses, or that are over",
         {{"INFO rule 4", ""},
          {"START 15", "OK"},
          {"YXBOARD", ""},
          {"7,7,2", ""},
          {"8,7,2", ""},
          {"9,7,2", ""},
          {"11,7,2", ""},
          {"12,7,2", ""},
          {"10,7,2", ""},
          {"0,0,1", ""},
          {"0,14,1", ""},
          {"14,0,1", ""},
          {"14,14,1", ""},
          {"7,0,1", ""},
          {"DONE", "ERROR:YXBOARD cannot be played from the centre with the sides taking turns: "
                   "10,7 is forbidden to the first player under renju: an overline"},
          {"YXBOARD", ""},
          {"7,7,2", ""},
          {"8,7,2", ""},
          {"9,7,2", ""},
          {"10,7,2", ""},
          {"11,7,2", ""},
          {"0,0,1", ""},
          {"0,14,1", ""},
          {"14,0,1", ""},
          {"14,14,1", ""},
          {"DONE", ""},
          {"YXSHOWFORBID", "FORBID ."},
          {"TURN 0,1", "ERROR:the game is over: 11,7 made five in a row"},
          {"YXBOARD", ""},
          {"7,7,1", ""},
          {"9,9,9", ""},
          {"DONE", "ERROR:YXBOARD stone 9,9 has field 9"},
          {"YXBOARD 7,7,1", "ERROR:YXBOARD takes no argument"},
          {"TAKEBACK 11,7", "OK"},
          {"YXSHOWFORBID", "FORBID ."}}},
        {"information takes no answer",
         {{"INFO timeout_turn 100", ""},
          {"INFO timeout_match 0", ""},
          {"INFO time_left 2147483647", ""},
          {"INFO max_memory 0", ""},
          {"INFO game_type 1", ""},
          {"INFO folder /tmp", ""},
          {"INFO evaluate 3,3", ""},
          {"INFO some_new_key 5", ""},
          {"INFO timeout_turn soon", ""},
          {"INFO", ""},
          {"START 15", "OK"}}},
        {"CR LF, spaces and small letters",
         {{"START 15\r", "OK"},
          {"BEGIN\r", "7,7"},
          {"  turn $near \r", "move"},
          {"\r", ""},
          {"", ""},
          {"TAKEBACK $last\r", "OK"}}},
        {"unknown commands",
         {{"START 15", "OK"},
          {"FOO", "UNKNOWN:\"FOO\""},
          {"PLAY 7,7", "UNKNOWN:\"PLAY\""},
          {"DONE", "UNKNOWN:\"DONE\""},
          {std::string("\x01\x02\xff binary", 10), "UNKNOWN:\\x01\\x02\\xff"},
          {"BEGIN", "7,7"}}},
        {"about", {{"ABOUT", about}, {"ABOUT me", "ERROR:no argument"}}},
        {"boards",
         {{"START 15", "OK"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"8,8,2", ""},
          {"8,7,1", ""},
          {"6,7,2", ""},
          {"DONE", "move"},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"8,8,1", ""},
          {"7,8,2", ""},
          {"DONE", "move"},
          {"TAKEBACK $last", "OK"},
          {"BOARD", ""},
          {"DONE", "7,7"},
          {"BOARD", ""},
          {"8,7,1", ""},
          {"6,7,2", ""},
          {" 7 , 7 , 1\r", ""},
          {"8,8,2", ""},
          {"done\r", "move"}}},
        {"boards the engine refuses, each leaving the game as it was",
         {{"START 15", "OK"},
          {"BOARD", ""},
          {"8,8,1", ""},
          {"7,8,2", ""},
          {"DONE", "ERROR:first stone on the centre"},
          {"BEGIN", "7,7"},
          {"TURN $near", "move"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"8,8,1", ""},
          {"DONE", "ERROR:not Korvalt's turn"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"20,3,2", ""},
          {"DONE", "ERROR:20,3 is off the board"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"7,7,2", ""},
          {"DONE", "ERROR:7,7 twice"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"8,8,3", ""},
          {"DONE", "ERROR:field 3"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"hello", ""},
          {"DONE", "ERROR:x,y,field"},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"7,8,1", ""},
          {"8,7,2", ""},
          {"8,8,1", ""},
          {"9,7,2", ""},
          {"9,8,1", ""},
          {"10,7,2", ""},
          {"10,8,1", ""},
          {"11,7,2", ""},
          {"DONE", "ERROR:finished game: 11,7 made five"},
          {"BOARD 7,7,1", "ERROR:no argument"},
          {"TURN $last", "ERROR:is taken"},
          {"TURN $near", "move"}}},
        {"boards with stones anywhere",
         {{"START 15", "OK"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"0,0,2", ""},
          {"DONE", "move"},
          {"TURN 14,14", "move"},
          {"TURN 0,14", "move"}}},
        // Stones of a side played in another order mark other cells: 10,7, two steps from
        // 8,7, is a move when 8,7 comes fifth, but the position was opened after an order in
        // which 8,7 came third.
        {"a move the tree lacks after a transposition",
         {{"START 15", "OK"},
          {"BOARD", ""},
          {"7,7,2", ""},
          {"7,8,1", ""},
          {"8,7,2", ""},
          {"6,6,1", ""},
          {"8,8,2", ""},
          {"DONE", "move"},
          {"BOARD", ""},
          {"7,7,1", ""},
          {"7,8,2", ""},
          {"8,8,1", ""},
          {"6,6,2", ""},
          {"8,7,1", ""},
          {"7,6,2", ""},
          {"DONE", "move"},
          {"TAKEBACK $last", "OK"},
          {"TAKEBACK 7,6", "OK"},
          {"TURN 10,7", "move"}}},
        {"swap2 openings",
         {{"START 15", "OK"},
          {"SWAP2BOARD", ""},
          {"7,7", ""},
          {"8,7", ""},
          {"9,9", ""},
          {"DONE", "ERROR:swap2"},
          {"BEGIN", "7,7"}}},
        {"END stops", {{"START 15", "OK"}, {"BEGIN", "7,7"}, {"END", "stop"}}},
        {"END inside a BOARD", {{"START 15", "OK"}, {"BOARD", ""}, {"7,7,1", ""}, {"end", "stop"}}},
    };
    for (const Transcript& t : transcripts) {
        runTranscript(t);
    }
}

TEST(Pbrain, WhatInfoCannotTakeIsToldBeforeTheNextAnswer) {
    Session s;
    EXPECT_TRUE(s.send("INFO time_left soon").empty());
    EXPECT_TRUE(s.send("INFO game_type 9").empty());
    EXPECT_TRUE(s.messages.empty());
    EXPECT_EQ(s.send("START 15"), std::vector<std::string>{"OK"});
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_NE(s.messages[0].find("time_left takes a whole number"), std::string::npos);
    EXPECT_NE(s.messages[1].find("game_type takes a whole number from 0 to 3, not \"9\""),
              std::string::npos);
    s.messages.clear();
    s.send("BEGIN");
    EXPECT_TRUE(s.messages.empty());
    s.send("TURN 8,8");
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_NE(s.messages[0].find("rating"), std::string::npos) << s.messages[0];
    EXPECT_NE(s.messages[0].find("longest path"), std::string::npos) << s.messages[0];
}

TEST(Pbrain, DebugLinesComeOnlyWhenAskedFor) {
    for (const bool debug : {false, true}) {
        Session s(1, debug);
        s.send("START 15");
        s.send("TURN 7,7");
        s.send("RESTART");
        s.send("TURN 7,7");
        int debugLines = 0;
        for (const std::string& m : s.messages) {
            debugLines += m.rfind("DEBUG growth ", 0) == 0 && m.find(" steps") != std::string::npos;
        }
        EXPECT_EQ(debugLines, debug ? 2 : 0);
    }
}

// Random games with take-backs, whole-board replays and new games, against the record: every
// answer is a free cell, an opponent's stone in Korvalt's turn is refused, and the engine's
// board, seen through the orientation it turns, stays the record's.
TEST(Pbrain, RandomSessionsKeepTheManagersBoard) {
    std::mt19937 random(20240611);
    Session s;
    ASSERT_EQ(s.send("START 15"), std::vector<std::string>{"OK"});
    const auto pick = [&random](int n) {
        return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random));
    };
    int moves = 0;
    int boards = 0;
    int takebacks = 0;
    int outOfTurn = 0;
    int own = 0; // Korvalt's side as the manager sees it, 0 before a game's first stone
    for (int op = 0; op < 400; ++op) {
        SCOPED_TRACE("operation " + std::to_string(op));
        const RefereeBoard& r = s.record;
        const bool over = r.stones() > 0 && r.fiveThrough(r.history().back());
        const int dice = pick(100);
        std::vector<std::string> got;
        if (over || dice < 3) {
            ASSERT_EQ(s.send("RESTART"), std::vector<std::string>{"OK"});
            s.record.clear();
            own = 0;
        } else if (r.stones() == 0) {
            got = s.send(dice < 50 ? "BEGIN" : "TURN 7,7");
            own = dice < 50 ? 1 : 2;
            if (dice >= 50) {
                s.record.play({7, 7});
            }
        } else if (dice < 15) {
            ASSERT_EQ(s.send("TAKEBACK " + moveText(r.history().back())),
                      std::vector<std::string>{"OK"});
            s.record.undo();
            own = r.stones() == 0 ? 0 : own;
            ++takebacks;
        } else if (dice < 25) {
            // The record as BOARD, in the order played: the side to move is the engine's.
            s.send("BOARD");
            for (int i = 0; i < r.stones(); ++i) {
                const bool own = (r.stones() - i) % 2 == 0;
                ASSERT_TRUE(
                    s.send(moveText(r.history()[static_cast<std::size_t>(i)]) + (own ? ",1" : ",2"))
                        .empty());
            }
            got = s.send("DONE");
            own = r.sideToMove();
            ++boards;
        } else if (r.sideToMove() == own) {
            const std::vector<std::string> refused =
                s.send("TURN " + moveText(r.freeNeighbours()[0]));
            ASSERT_EQ(refused.size(), 1u);
            EXPECT_EQ(refused[0].rfind("ERROR TURN ", 0), 0u) << refused[0];
            EXPECT_NE(refused[0].find("out of turn"), std::string::npos) << refused[0];
            ++outOfTurn;
        } else {
            const std::vector<Move> near = r.freeNeighbours();
            const Move m = near[static_cast<std::size_t>(pick(static_cast<int>(near.size())))];
            got = s.send("TURN " + moveText(m));
            s.record.play(m);
        }
        if (!got.empty()) {
            ASSERT_EQ(got.size(), 1u);
            if (r.stones() > 0 && r.fiveThrough(r.history().back())) {
                EXPECT_NE(got[0].find("ERROR the game is over"), std::string::npos) << got[0];
            } else {
                const std::optional<Move> m = parseMove(got[0]);
                ASSERT_TRUE(m.has_value()) << got[0];
                ASSERT_TRUE(s.record.play(*m)) << "the engine played on " << got[0];
                ++moves;
            }
        }
        ASSERT_TRUE(s.sameBoard());
    }
    EXPECT_GT(moves, 150);
    EXPECT_GT(boards, 10);
    EXPECT_GT(takebacks, 10);
    EXPECT_GT(outOfTurn, 5);
}

// Random games under renju, dense around the centre where double threes and fours come often:
// after each stone the position goes over as a YXBOARD, and YXSHOWFORBID must give the referee's
// forbidden points, row by row; now and then a BOARD asks for Korvalt's move, which must keep
// off them.
TEST(Pbrain, ForbiddenPointsAreTheReferees) {
    std::mt19937 random(20261213);
    Session s;
    s.send("INFO rule 4");
    ASSERT_EQ(s.send("START 15"), std::vector<std::string>{"OK"});
    const auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // The record's stones in the order played, field 1 for the side to move.
    const auto position = [&s] {
        std::vector<std::string> lines;
        const RefereeBoard& r = s.record;
        for (int i = 0; i < r.stones(); ++i) {
            const int side = i % 2 == 0 ? 1 : 2;
            lines.push_back(moveText(r.history()[static_cast<std::size_t>(i)]) +
                            (side == r.sideToMove() ? ",1" : ",2"));
        }
        return lines;
    };
    int listed = 0;
    int answers = 0;
    for (int game = 0; game < 30; ++game) {
        s.record.clear();
        s.record.play({7, 7});
        for (int stone = 1; stone < 60; ++stone) {
            const RefereeBoard& r = s.record;
            SCOPED_TRACE("game " + std::to_string(game) + ", stone " + std::to_string(stone));
            std::string expected = "FORBID ";
            std::vector<Move> free;
            for (int y = 0; y < RefereeBoard::Side; ++y) {
                for (int x = 0; x < RefereeBoard::Side; ++x) {
                    const Move m{x, y};
                    const bool forbidden =
                        r.isFree(m) && r.sideToMove() == 1 && r.forbiddenForFirst(m);
                    if (forbidden) {
                        char text[8];
                        std::snprintf(text, sizeof text, "%02d%02d", x, y);
                        expected += text;
                    }
                }
            }
            for (const Move m : r.freeNeighbours()) {
                if (r.sideToMove() == 2 || !r.forbiddenForFirst(m)) {
                    free.push_back(m);
                }
            }
            s.send("YXBOARD");
            for (const std::string& line : position()) {
                s.send(line);
            }
            ASSERT_TRUE(s.send("DONE").empty());
            ASSERT_TRUE(s.sameBoard());
            ASSERT_EQ(s.send("YXSHOWFORBID"), std::vector<std::string>{expected + "."});
            listed += expected.size() > 7 ? 1 : 0;
            if (stone % 7 == 0) {
                s.send("BOARD");
                for (const std::string& line : position()) {
                    s.send(line);
                }
                const std::vector<std::string> got = s.send("DONE");
                ASSERT_EQ(got.size(), 1u);
                const std::optional<Move> m = parseMove(got[0]);
                ASSERT_TRUE(m.has_value()) << got[0];
                EXPECT_FALSE(r.sideToMove() == 1 && r.forbiddenForFirst(*m))
                    << "Korvalt played " << got[0] << ", which renju forbids it";
                ASSERT_TRUE(s.record.play(*m));
                ++answers;
            } else if (!free.empty()) {
                ASSERT_TRUE(s.record.play(free[pick(free.size())]));
            }
            const Move last = r.history().back();
            if (free.empty() || r.winsAt(last, r.at(last.x, last.y) == 1)) {
                break;
            }
        }
    }
    EXPECT_GT(listed, 80) << "positions with forbidden points";
    EXPECT_GT(answers, 80);
}

// Memory that runs out while a new limit rebuilds the engine, or while a game is put back after
// a refused command, must not leave the engine on another board than the manager's: the game is
// put back before the next move, and until it can be, each move is refused and the game stands.
TEST(Pbrain, AGameTheEngineLostIsPutBackBeforeTheNextMove) {
    static constexpr const char* NoEngine =
        "MESSAGE max_memory 64000000 leaves no room for the engine's first position; the limit "
        "stays 0, but there is no memory now to build the engine again: the game in progress is "
        "put back at the next command";
    struct Case {
        const char* what;
        std::vector<std::string> trigger; ///< lines that rebuild the engine or put a game back
        Pbrain::Faults faults;
        int refusals;     ///< moves refused before the game is back
        const char* told; ///< in a MESSAGE before the next answer, if anything
    };
    const Case cases[] = {
        {"no engine for the new limit nor the old",
         {"INFO max_memory 64000000"},
         {2, 0},
         0,
         NoEngine},
        {"no engine until the second move", {"INFO max_memory 64000000"}, {3, 0}, 1, NoEngine},
        {"a stone refused on the rebuilt engine", {"INFO max_memory 64000000"}, {0, 1}, 0, ""},
        {"a stone refused again on a fresh engine", {"INFO max_memory 64000000"}, {0, 2}, 1, ""},
        {"no engine for a new rule",
         {"INFO rule 1"},
         {1, 0},
         0,
         "MESSAGE INFO rule 1: there is no memory now to build the engine again: the game in "
         "progress is put back at the next command"},
        {"a stone refused after a refused BOARD",
         {"BOARD", "7,7,1", "8,7,2", "9,7,2", "DONE"},
         {0, 1},
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.send("START 15");
        ASSERT_EQ(s.send("BEGIN"), std::vector<std::string>{"7,7"});
        s.record.play({7, 7});
        const auto turn = [&s] {
            const Move m = s.record.freeNeighbours().front();
            std::vector<std::string> got = s.send("TURN " + moveText(m));
            if (got.size() == 1 && parseMove(got[0])) {
                EXPECT_TRUE(s.record.play(m));
                EXPECT_TRUE(s.record.play(*parseMove(got[0]))) << got[0];
            }
            return got;
        };
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(parseMove(turn().at(0)));
        }
        s.brain.faults = c.faults;
        for (const std::string& line : c.trigger) {
            const std::vector<std::string> got = s.send(line);
            EXPECT_TRUE(got.empty() || got[0].rfind("ERROR", 0) == 0) << got[0];
        }
        EXPECT_TRUE(s.sameBoard());
        s.messages.clear();
        for (int i = 0; i < c.refusals; ++i) {
            const std::vector<std::string> got = turn();
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], "ERROR there is no memory to put the game in progress, 5 stones, "
                              "back in the engine: it stands as it was, and the next command "
                              "tries again");
            EXPECT_TRUE(s.sameBoard());
        }
        const std::vector<std::string> got = turn();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(parseMove(got[0])) << got[0];
        if (*c.told != '\0') {
            ASSERT_FALSE(s.messages.empty());
            EXPECT_EQ(s.messages[0], c.told);
        }
        EXPECT_TRUE(s.sameBoard());
        EXPECT_EQ(s.send("TAKEBACK " + moveText(s.record.history().back())),
                  std::vector<std::string>{"OK"});
        s.record.undo();
        EXPECT_TRUE(s.sameBoard());
        EXPECT_EQ(s.brain.faults.builds + s.brain.faults.stonesPutBack, 0) << "every fault met";
    }
}

TEST(Pbrain, LongBinaryAndUnfinishedLinesAreRefusedWhole) {
    std::string input = "START 15\r\n";
    input += std::string(10 << 20, 'x') + "\r\n";
    input += std::string("\0\x01\x80\xfe\r\n", 6);
    input += "BOARD\r\n" + std::string(Pbrain::MaxLine + 1, '7') + "\r\nDONE\r\n";
    input += "BEGIN\r\nTURN 7"; // no line end at the end of the input
    std::istringstream in(input);
    std::ostringstream out;
    Pbrain brain(out);
    brain.run(in);
    std::vector<std::string> lines;
    std::istringstream written(out.str());
    for (std::string l; std::getline(written, l);) {
        lines.push_back(l);
    }
    ASSERT_EQ(lines.size(), 6u) << out.str();
    EXPECT_EQ(lines[0], "OK");
    EXPECT_EQ(lines[1].rfind("UNKNOWN a line longer than 4096 bytes: \"xxxx", 0), 0u);
    EXPECT_LT(lines[1].size(), 100u);
    EXPECT_EQ(lines[2], "UNKNOWN command \"\\x00\\x01\\x80\\xfe\"");
    EXPECT_EQ(lines[3], "ERROR a line of BOARD is longer than 4096 bytes");
    EXPECT_EQ(lines[4], "7,7");
    EXPECT_EQ(lines[5].rfind("ERROR TURN takes x,y", 0), 0u) << lines[5];
}

TEST(Pbrain, EndOfInputInsideABoardEndsQuietly) {
    std::istringstream in("START 15\r\nBOARD\r\n7,7,1\r\n");
    std::ostringstream out;
    Pbrain brain(out);
    brain.run(in);
    EXPECT_EQ(out.str(), "OK\n");
}

// The move's time comes out of every limit the manager gives, with room to answer.
TEST(Pbrain, ThinkingTimeStaysInsideEveryLimit) {
    struct Case {
        std::vector<std::string> info;
        int64_t atLeast; ///< milliseconds
        int64_t below;
    };
    const Case cases[] = {
        {{}, 4000, Pbrain::DefaultTimeoutTurn},
        {{"INFO timeout_turn 1000"}, 800, 1000},
        {{"INFO timeout_turn 5000"}, 4000, 5000},
        {{"INFO timeout_turn 200"}, 100, 200},
        {{"INFO timeout_turn 0"}, 0, 1},
        {{"INFO timeout_turn 10"}, 0, 1},
        // The match clock shared over the moves to come.
        {{"INFO timeout_turn 5000", "INFO time_left 10000"}, 100, 1000},
        {{"INFO timeout_turn 5000", "INFO time_left 2147483647"}, 4000, 5000},
        {{"INFO timeout_turn 5000", "INFO time_left -20"}, 0, 1},
        {{"INFO timeout_turn 5000", "INFO time_left 30"}, 0, 1},
        // Without time_left the match limit stands in for it.
        {{"INFO timeout_turn 5000", "INFO timeout_match 10000"}, 100, 1000},
        {{"INFO timeout_turn 5000", "INFO timeout_match 0"}, 4000, 5000},
    };
    for (const Case& c : cases) {
        Session s;
        for (const std::string& line : c.info) {
            s.send(line);
        }
        s.send("START 15");
        const int64_t t = s.brain.thinkingTime();
        EXPECT_GE(t, c.atLeast) << testing::PrintToString(c.info);
        EXPECT_LT(t, c.below) << testing::PrintToString(c.info);
    }
    // time_left may come before START, and counts for the game that START opens.
    Session s;
    s.send("INFO time_left 100");
    s.send("START 15");
    EXPECT_LT(s.brain.thinkingTime(), 10);
    s.send("INFO time_left 2147483647");
    EXPECT_GT(s.brain.thinkingTime(), 4000);
}

TEST(Pbrain, MaxMemoryBoundsTheWholeProcess) {
    EXPECT_EQ(Pbrain::tableLimitFor(0), NodeTable::NoLimit);
    EXPECT_EQ(Pbrain::playReserveFor(0), NodeTable::PlayReserve);
    for (const uint64_t mb : {20u, 40u, 100u, 350u, 1000u}) {
        const uint64_t bytes = mb << 20;
        EXPECT_LE(Pbrain::tableLimitFor(bytes) + Pbrain::playReserveFor(bytes) +
                      Pbrain::ProcessOverhead,
                  bytes)
            << mb;
        if (mb >= 100) {
            EXPECT_GT(Pbrain::tableLimitFor(bytes), bytes / 2) << mb;
        }
    }
    EXPECT_EQ(Pbrain::tableLimitFor(10 << 20), 0u);

    // Too small for the first position: START says so, and works once the limit is raised.
    Session s;
    s.send("INFO max_memory 10000000");
    const std::vector<std::string> refused = s.send("START 15");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].rfind("ERROR INFO max_memory 10000000 leaves no room", 0), 0u);
    s.send("INFO max_memory 0");
    EXPECT_EQ(s.send("START 15"), std::vector<std::string>{"OK"});
}

TEST(Pbrain, AGameUnderASmallLimitMakesRoomAndPlaysOn) {
    constexpr uint64_t Limit = 40'000'000;
    Session s(300);
    s.send("INFO max_memory " + std::to_string(Limit));
    ASSERT_EQ(s.send("START 15"), std::vector<std::string>{"OK"});
    ASSERT_EQ(s.send("BEGIN"), std::vector<std::string>{"7,7"});
    s.record.play({7, 7});
    int answers = 0;
    for (int i = 0; i < 30; ++i) {
        const std::vector<Move> near = s.record.freeNeighbours();
        ASSERT_TRUE(s.record.play(near.back()));
        const std::vector<std::string> got = s.send("TURN " + moveText(near.back()));
        ASSERT_EQ(got.size(), 1u);
        if (got[0].rfind("ERROR the game is over", 0) == 0) {
            break;
        }
        const std::optional<Move> m = parseMove(got[0]);
        ASSERT_TRUE(m.has_value()) << got[0];
        ASSERT_TRUE(s.record.play(*m));
        ++answers;
        if (s.record.fiveThrough(*m)) {
            break;
        }
    }
    EXPECT_GE(answers, 3);
    const EngineSet& set = *s.brain.engineSet();
    EXPECT_GT(set.engine.roomsMade, 0u) << "the table filled and made room";
    EXPECT_LE(set.tables.table.bytesInUse(), Limit - Pbrain::ProcessOverhead);
    int told = 0;
    for (const std::string& m : s.messages) {
        told += m.rfind("MESSAGE Memory limit: forgot ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(told, static_cast<int>(set.engine.roomsMade)) << "once each time";
}

TEST(Pbrain, AVerdictWhoseSearchWasForgottenIsSearchedBeforeTheAnswer) {
    // Every position the opponent's next stone can make is closed as making room closes one,
    // keeping a rating beyond 20000: the engine searches the budget before it answers, where
    // before it moved at once on the rating alone.
    Session s(2);
    ASSERT_EQ(s.send("START 15"), std::vector<std::string>{"OK"});
    ASSERT_EQ(s.send("BEGIN"), std::vector<std::string>{"7,7"});
    s.record.play({7, 7});
    const Gameboard& g = s.brain.engineSet()->engine;
    const Node* top = g.topNode();
    int closed = 0;
    for (int c = 0; c < CellCount; ++c) {
        const uint32_t p = g.keyTable->knownPrimeFor(static_cast<CellIndex>(c));
        if (g.board[c] > Candidate || p == 0) {
            continue;
        }
        const NodeKey k = childKey(*top, p);
        if (Node* n = g.nodeTable->find(k.hashcodeToMove, k.hashcodeMoved, k.age)) {
            n->ratingFixed |= ChildrenForgotten | SearchForgotten;
            n->candidateCount = 0;
            n->count = 0;
            n->rating = -21000; // the opponent's stone loses: the engine wins there
            ++closed;
        }
    }
    ASSERT_GT(closed, 0);
    ASSERT_TRUE(s.record.play({8, 7}));
    const std::vector<std::string> got = s.send("TURN 8,7");
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(parseMove(got[0]).has_value()) << got[0];
    const Pbrain::Thought& t = s.brain.lastThought();
    EXPECT_GT(t.steps, 0) << "searched before it answered";
    EXPECT_GE(t.positions, 1000u);
}

TEST(Pbrain, MaxMemoryActsAlikeWheneverItIsGiven) {
    constexpr uint64_t Limit = 64'000'000;
    struct Case {
        const char* when;
        std::vector<std::string> before; ///< lines sent before INFO max_memory
    };
    const Case cases[] = {
        {"before START", {}},
        {"after START", {"START 15"}},
        {"in the middle of a game", {"START 15", "BEGIN", "TURN 8,8", "TURN 6,6"}},
    };
    uint64_t entries = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.when);
        Session s;
        for (const std::string& line : k.before) {
            s.send(line);
        }
        s.send("INFO max_memory " + std::to_string(Limit));
        if (k.before.empty()) {
            s.send("START 15");
        }
        const NodeTable& table = s.brain.engineSet()->tables.table;
        EXPECT_EQ(table.memoryLimit(), Pbrain::tableLimitFor(Limit));
        EXPECT_LE(table.bytesInUse(), Limit / 4) << "sized for the limit, not beyond it";
        entries = entries == 0 ? table.headEntries() : entries;
        EXPECT_EQ(table.headEntries(), entries);
        if (k.before.size() > 2) {
            EXPECT_EQ(s.brain.stoneCount(), 5) << "the game in progress stays";
            EXPECT_EQ(s.brain.stoneAt(8, 8) + s.brain.stoneAt(6, 6), 4) << "both the opponent's";
            EXPECT_EQ(s.send("TURN 8,8").front().rfind("ERROR 8,8 is taken", 0), 0u);
        }
    }
}

} // namespace
