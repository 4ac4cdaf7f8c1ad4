#include "TerminalGame.h"

#include "TextTable.h"

#include <cctype>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "TerminalTools.h"

int TerminalGame::run(std::istream& in) {
    draw();
    std::string text;
    while (true) {
        std::cout << prompt() << std::flush;
        if (!readLine(in, text, MaxTerminalLine)) {
            std::cout << "\n";
            return 0;
        }
        if (!command(text)) {
            return 0;
        }
    }
}

int TerminalGame::engineCell(int windowCell) const {
    return engineCellOf(windowCell, set->orientationBits());
}

std::string TerminalGame::name(int windowCell) {
    std::string s(1, static_cast<char>('a' + windowCell % BoardSide));
    return s + std::to_string(BoardSide - windowCell / BoardSide);
}

// Renju's forbidden points show as ! while the crosses are to move in a game that goes on, and
// are named with their reasons below the board.
void TerminalGame::draw() {
    const int last = g().topPly().move;
    const bool going = g().gameEnd() == GameEnd::None;
    std::string forbidden;
    std::cout << "\n    a b c d e f g h i j k l m n o\n";
    for (int row = 0; row < BoardSide; ++row) {
        char label[8];
        std::snprintf(label, sizeof label, "%2d ", BoardSide - row);
        std::string line = label;
        bool lastBefore = false;
        for (int col = 0; col < BoardSide; ++col) {
            const int w = row * BoardSide + col;
            const int e = engineCell(w);
            const bool isLast = e == last;
            line += isLast ? '(' : (lastBefore ? ')' : ' ');
            const uint8_t content = g().board[e];
            char shown = (content & Cross) ? 'X' : (content & Nought) ? 'O' : '.';
            const Forbidden why = going && shown == '.' ? g().forbiddenAt(static_cast<CellIndex>(e))
                                                        : Forbidden::None;
            if (why != Forbidden::None) {
                shown = '!';
                forbidden +=
                    (forbidden.empty() ? " " : ", ") + name(w) + " " + texts::forbiddenText(why);
            }
            line += shown;
            lastBefore = isLast;
        }
        line += lastBefore ? ')' : ' ';
        std::cout << line << label << "\n";
    }
    std::cout << "    a b c d e f g h i j k l m n o\n";
    if (!forbidden.empty()) {
        std::cout << "Forbidden to X (!):" << forbidden << ".\n";
    }
    const Node* top = g().topNode();
    std::cout << "Positions searched: " << g().rootNode()->count << ", here: " << top->count
              << ", rating for " << (g().plyCount % 2 ? 'X' : 'O') << ": " << top->rating << "\n";
}

std::string TerminalGame::prompt() {
    return std::string(g().plyCount % 2 ? "O" : "X") + " to move> ";
}

bool TerminalGame::gameOver() {
    switch (g().gameEnd()) {
    case GameEnd::Five:
        std::cout << (g().lastMover() == Cross ? "X" : "O")
                  << " has five in a row. Take back, restart or quit.\n";
        return true;
    case GameEnd::FullBoard:
        std::cout << "The board is full: a draw. Take back, restart or quit.\n";
        return true;
    case GameEnd::None:
        break;
    }
    return false;
}

// Says once each time the table made room at its memory limit, what it forgot and why.
void TerminalGame::tellRoomsMade() {
    if (roomsTold.madeSince(g().roomsMade)) {
        std::cout << texts::forgottenText(g().lastRoom) << "\n";
    }
}

void TerminalGame::computerTurn() {
    std::cout << "Thinking..." << std::flush;
    thinkWhile(
        g(), budgetNodes, [] { return true; },
        [this](const Forgotten&) {
            std::cout << "\r";
            tellRoomsMade();
        });
    std::cout << "\r";
    const int before = g().plyCount;
    const int32_t rating = g().playComputerMove();
    tellRoomsMade();
    if (g().plyCount == before) {
        std::cout << "The computer finds no move here.\n";
        return;
    }
    int shown = 0;
    for (int w = 0; w < CellCount; ++w) {
        if (engineCell(w) == g().topPly().move) {
            shown = w;
        }
    }
    std::cout << "Computer plays " << name(shown) << " (rating " << rating << ").\n";
    draw();
    gameOver();
}

bool TerminalGame::command(const std::string& raw) {
    std::string text;
    for (char c : raw) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (text.empty()) {
        return true;
    }
    if (text == "q" || text == "quit" || text == "exit") {
        return false;
    }
    if (text == "help" || text == "?") {
        std::cout << "Type a cell such as h8 to play there; move (m) lets the computer play "
                     "the side to move;\nback (b) takes back a move; restart (r) starts "
                     "again; board shows the board; quit (q) ends.\n";
        return true;
    }
    if (text == "board") {
        draw();
        return true;
    }
    if (text == "m" || text == "move") {
        if (!gameOver()) {
            computerTurn();
        }
        return true;
    }
    if (text == "b" || text == "back" || text == "undo") {
        if (g().plyCount > 1) {
            g().undoMove();
            draw();
        } else {
            std::cerr << "Nothing to take back: the centre stone opens every game.\n";
        }
        return true;
    }
    if (text == "r" || text == "restart") {
        g().rewindToRoot();
        draw();
        return true;
    }
    if (text.size() >= 2 && text[0] >= 'a' && text[0] <= 'z' &&
        std::isdigit(static_cast<unsigned char>(text[1]))) {
        int64_t row = 0;
        if (text[0] > 'o' || !parseInt(std::string_view(text).substr(1), 1, 15, row)) {
            std::cerr << quotedInput(raw) << " is off the board: columns a-o, rows 1-15.\n";
            return true;
        }
        const int w = static_cast<int>((BoardSide - row) * BoardSide + (text[0] - 'a'));
        const int e = engineCell(w);
        if (gameOver()) {
            return true;
        }
        const Refusal why = g().placeStone(static_cast<CellIndex>(e));
        tellRoomsMade();
        switch (why) {
        case Refusal::None:
            break;
        case Refusal::Occupied:
            std::cerr << name(w) << " is taken.\n";
            return true;
        case Refusal::OpeningRule:
            std::cerr << name(w)
                      << " is not a move here: under the opening rule the second cross goes "
                         "outside the central 5x5 square.\n";
            return true;
        case Refusal::Overline:
        case Refusal::DoubleFour:
        case Refusal::DoubleThree:
            std::cerr << name(w) << " is forbidden to X under renju ("
                      << texts::forbiddenText(g().forbiddenAt(static_cast<CellIndex>(e))) << ").\n";
            return true;
        default:
            std::cerr << name(w) << " cannot be played: no memory is left for it.\n";
            return true;
        }
        draw();
        if (!gameOver()) {
            computerTurn();
        }
        return true;
    }
    std::cerr << "Unknown command " << quotedInput(raw) << ". Type help for the commands.\n";
    return true;
}

std::optional<GameRule> askRule(std::istream& in) {
    std::cout << "Rules:\n";
    for (int n = 0; n < GameRuleCount; ++n) {
        std::cout << "  " << n << " " << ruleText(static_cast<GameRule>(n)) << "\n";
    }
    std::string answer;
    while (true) {
        std::cout << "Rule [0]: " << std::flush;
        if (!readLine(in, answer, MaxTerminalLine)) {
            std::cout << "\n";
            return std::nullopt;
        }
        const std::size_t first = answer.find_first_not_of(" \t\r");
        const std::string_view a = first == std::string::npos
                                       ? std::string_view()
                                       : std::string_view(answer).substr(
                                             first, answer.find_last_not_of(" \t\r") + 1 - first);
        if (a.empty()) {
            return GameRule::Free;
        }
        if (a.size() == 1 && a[0] >= '0' && a[0] < '0' + GameRuleCount) {
            return gameRuleOf(a[0] - '0');
        }
        std::cerr << "The rule is 0, 1, 2 or 3, not " << quotedInput(answer) << ".\n";
    }
}
