#pragma once

// The protocol engine's reading and writing of its text: trimmed words, x,y points, counts of
// stones. Shared by the units of Pbrain.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Board.h"
#include "CommandLine.h"
#include "Evaluator.h"
#include "TextTable.h"

namespace pbrain {

inline std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

inline std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return u;
}

// Splits "a,b,c" into its trimmed parts.
inline std::vector<std::string_view> commaParts(std::string_view s) {
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t comma = s.find(',');
        parts.push_back(trimmed(s.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(comma + 1);
    }
}

struct Point {
    int x;
    int y;
};

// Reads "x,y" onto the board, or says what is wrong with it.
inline std::optional<Point> readPoint(std::string_view text, std::string_view command,
                                      std::string& why) {
    const std::vector<std::string_view> p = commaParts(text);
    if (p.size() == 2) {
        const ParsedNumber x = parseNumber(p[0], 0, BoardSide - 1);
        const ParsedNumber y = parseNumber(p[1], 0, BoardSide - 1);
        if (x.error == NumberError::None && y.error == NumberError::None) {
            return Point{static_cast<int>(x.value), static_cast<int>(y.value)};
        }
        if (x.error != NumberError::NotANumber && y.error != NumberError::NotANumber) {
            why = std::string(text) + " is off the board: x and y run from 0 to 14";
            return std::nullopt;
        }
    }
    why = std::string(command) + " takes x,y, two whole numbers from 0 to 14, not " +
          quotedInput(text);
    return std::nullopt;
}

inline std::string stones(std::ptrdiff_t n) {
    return std::to_string(n) + (n == 1 ? " stone" : " stones");
}

inline std::string pointText(int x, int y) {
    return std::to_string(x) + "," + std::to_string(y);
}

/// The game that a number of INFO rule asks for, where Korvalt plays it: 0 five or more, 1 exactly
/// five, 4 renju.
inline std::optional<GameRule> playedRule(int64_t rule) {
    switch (rule) {
    case 0:
        return GameRule::Free;
    case 1:
        return GameRule::ExactlyFive;
    case 4:
        return GameRule::Renju;
    default:
        return std::nullopt;
    }
}

inline std::string ruleRefusal(int64_t rule) {
    static constexpr struct {
        int64_t bit;
        const char* name;
    } Bits[] = {{1, "exactly five"}, {2, "a continuous game"}, {4, "renju"}, {8, "caro"}};
    std::string asked;
    for (const auto& b : Bits) {
        if ((rule & b.bit) != 0) {
            asked += (asked.empty() ? "" : ", ") + std::string(b.name);
        }
    }
    if ((rule & ~int64_t{15}) != 0) {
        asked += (asked.empty() ? "" : ", ") + std::string("unknown bits");
    }
    return "INFO rule " + std::to_string(rule) + " asks for " + asked +
           ": Korvalt plays rule 0 (five or more in a row), 1 (exactly five) and 4 (renju) only";
}

/// Why renju forbids the first player a point, for a message: "an overline", "a double four".
inline std::string forbiddenKind(Forbidden why) {
    if (why == Forbidden::None) {
        return "no forbidden point";
    }
    return (why == Forbidden::Overline ? "an " : "a ") + std::string(texts::forbiddenText(why));
}

} // namespace pbrain
