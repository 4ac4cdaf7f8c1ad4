#include "Replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "CommandLine.h"
#include "Pbrain.h"

namespace {

std::string text(RecordedMove m) {
    return std::to_string(m.x) + "," + std::to_string(m.y);
}

bool same(RecordedMove a, RecordedMove b) {
    return a.x == b.x && a.y == b.y;
}

std::optional<RecordedMove> readMove(std::string_view s) {
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const ParsedNumber x = parseNumber(s.substr(0, comma), 0, BoardSide - 1);
    const ParsedNumber y = parseNumber(s.substr(comma + 1), 0, BoardSide - 1);
    if (x.error != NumberError::None || y.error != NumberError::None) {
        return std::nullopt;
    }
    return RecordedMove{static_cast<int>(x.value), static_cast<int>(y.value)};
}

// One protocol engine in-process, read as a manager reads it: the answer is the last line
// that is not a MESSAGE or a DEBUG.
class Engine {
public:
    explicit Engine(uint32_t budgetThousands) : brain(out, PbrainOptions{budgetThousands, false}) {}

    std::string ask(const std::string& line) {
        out.str("");
        brain.feed(line);
        std::istringstream written(out.str());
        std::string answer;
        for (std::string l; std::getline(written, l);) {
            if (l.rfind("MESSAGE ", 0) != 0 && l.rfind("DEBUG ", 0) != 0) {
                answer = l;
            }
        }
        return answer;
    }
    GameEnd gameEnd() const {
        return brain.stoneCount() > 0 ? brain.engineSet()->engine.gameEnd() : GameEnd::None;
    }

    std::ostringstream out;
    Pbrain brain;
};

void playGame(Engine& engine, ReplayedGame& r) {
    const RecordedGame& g = *r.game;
    const auto stop = [&r](ReplayEnd end, std::string how) {
        r.end = end;
        r.how = std::move(how);
    };
    const std::string started = engine.ask(r.freshEngine ? "START 15" : "RESTART");
    if (started != "OK") {
        return stop(ReplayEnd::Refused, "the engine answered \"" + started + "\" to a new game");
    }
    if (g.korvaltFirst) {
        const std::string centre = engine.ask("BEGIN");
        if (centre != text(g.moves.front())) {
            return stop(ReplayEnd::Refused, "the engine answered \"" + centre + "\" to BEGIN");
        }
    }
    bool matching = true;
    for (std::size_t i = g.korvaltFirst ? 1 : 0; i < g.moves.size(); i += 2) {
        const RecordedMove m = g.moves[i];
        if (engine.brain.stoneAt(m.x, m.y) != 0) {
            return stop(ReplayEnd::Occupied, "the opponent's recorded " + text(m) +
                                                 " lands on a stone: the replies changed");
        }
        const std::string answer = engine.ask("TURN " + text(m));
        if (engine.gameEnd() == GameEnd::Five) {
            return stop(ReplayEnd::GameOver, "the opponent's " + text(m) + " made five in a row");
        }
        const std::optional<RecordedMove> reply = readMove(answer);
        if (!reply) {
            return stop(ReplayEnd::Refused,
                        "the engine answered \"" + answer + "\" to TURN " + text(m));
        }
        const Pbrain::Thought& t = engine.brain.lastThought();
        ReplayedAnswer a{m,
                         *reply,
                         std::nullopt,
                         std::chrono::duration<double>(t.time).count(),
                         t.positions,
                         t.lookups,
                         t.steps,
                         std::chrono::duration<double>(t.longestStep).count()};
        if (i + 1 < g.moves.size()) {
            a.recorded = g.moves[i + 1];
        }
        matching = matching && a.recorded && same(*a.recorded, *reply);
        r.matched += matching ? 1 : 0;
        r.answers.push_back(a);
        switch (engine.gameEnd()) {
        case GameEnd::Five:
            return stop(ReplayEnd::GameOver,
                        "Korvalt's " + text(*reply) + " made five in a row" +
                            (i + 2 < g.moves.size() ? ", where the record goes on" : ""));
        case GameEnd::FullBoard:
            return stop(ReplayEnd::GameOver, "the board is full");
        case GameEnd::None:
            break;
        }
    }
    stop(ReplayEnd::RecordEnds, "the record ends with the game open");
}

std::vector<double> growthTimes(const std::vector<ReplayedGame>& games) {
    std::vector<double> v;
    for (const ReplayedGame& g : games) {
        for (const ReplayedAnswer& a : g.answers) {
            v.push_back(a.growthSeconds);
        }
    }
    std::sort(v.begin(), v.end());
    return v;
}

struct Totals {
    std::size_t answers = 0;
    std::size_t recorded = 0; ///< answers with a recorded reply
    int matched = 0;
    double medianMs = 0;
    double p95Ms = 0; ///< by nearest rank
    double maxMs = 0;
    double longestStepMs = 0;
    double positionsPerSecond = 0;
};

Totals totalsOf(const std::vector<ReplayedGame>& games) {
    Totals t;
    double seconds = 0;
    uint64_t positions = 0;
    for (const ReplayedGame& g : games) {
        t.matched += g.matched;
        for (const ReplayedAnswer& a : g.answers) {
            t.recorded += a.recorded ? 1u : 0u;
            t.longestStepMs = std::max(t.longestStepMs, a.longestStepSeconds * 1e3);
            seconds += a.growthSeconds;
            positions += a.positions;
        }
    }
    const std::vector<double> v = growthTimes(games);
    t.answers = v.size();
    if (!v.empty()) {
        const std::size_t n = v.size();
        t.medianMs = (n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2) * 1e3;
        const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(n)));
        t.p95Ms = v[rank - 1] * 1e3;
        t.maxMs = v.back() * 1e3;
    }
    t.positionsPerSecond = seconds > 0 ? static_cast<double>(positions) / seconds : 0;
    return t;
}

const char* endName(ReplayEnd e) {
    switch (e) {
    case ReplayEnd::GameOver:
        return "game_over";
    case ReplayEnd::RecordEnds:
        return "record_ends";
    case ReplayEnd::Occupied:
        return "occupied";
    case ReplayEnd::Refused:
        break;
    }
    return "refused";
}

std::string jsonString(const std::string& s) {
    std::string q = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            q += escaped;
        } else {
            q += c;
        }
    }
    return q + "\"";
}

std::string format(const char* pattern, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, value);
    return buf;
}

} // namespace

RecordedGames readRecordedGames(std::istream& in) {
    RecordedGames r;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::istringstream words(line);
        std::string side;
        if (!(words >> side) || side[0] == '#') {
            continue;
        }
        const std::string at = "line " + std::to_string(number) + ": ";
        if (side != "X" && side != "O") {
            r.error = at + "a game opens with Korvalt's side, X or O, not " + quotedInput(side);
            return r;
        }
        RecordedGame g{number, side == "X", {}};
        for (std::string word; words >> word;) {
            const std::optional<RecordedMove> m = readMove(word);
            if (!m) {
                r.error =
                    at + "a move is x,y, two whole numbers from 0 to 14, not " + quotedInput(word);
                return r;
            }
            g.moves.push_back(*m);
        }
        if (g.moves.empty() || !same(g.moves.front(), {CentreLine, CentreLine})) {
            r.error = at + "the first move of a game is the centre, 7,7";
            return r;
        }
        r.games.push_back(std::move(g));
    }
    if (r.games.empty()) {
        r.error = "no game in it";
    }
    return r;
}

bool endsInFive(const std::vector<RecordedMove>& moves) {
    if (moves.empty()) {
        return false;
    }
    int board[BoardSide][BoardSide] = {};
    for (std::size_t i = 0; i < moves.size(); ++i) {
        board[moves[i].y][moves[i].x] = i % 2 == 0 ? 1 : 2;
    }
    const RecordedMove last = moves.back();
    const int side = board[last.y][last.x];
    static constexpr int Steps[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (const auto& s : Steps) {
        int run = 1;
        for (const int sign : {-1, 1}) {
            int x = last.x + sign * s[0];
            int y = last.y + sign * s[1];
            while (x >= 0 && x < BoardSide && y >= 0 && y < BoardSide && board[y][x] == side) {
                ++run;
                x += sign * s[0];
                y += sign * s[1];
            }
        }
        if (run >= 5) {
            return true;
        }
    }
    return false;
}

std::vector<ReplayedGame> replayGames(const std::vector<RecordedGame>& games,
                                      uint32_t budgetThousands) {
    std::vector<ReplayedGame> results;
    std::unique_ptr<Engine> engine;
    bool fresh = true;
    for (const RecordedGame& g : games) {
        if (fresh) {
            engine.reset(); // one engine's table at a time
            engine = std::make_unique<Engine>(budgetThousands);
        }
        ReplayedGame r{&g, fresh, {}, 0, ReplayEnd::RecordEnds, {}};
        playGame(*engine, r);
        results.push_back(std::move(r));
        fresh = !endsInFive(g.moves);
    }
    return results;
}

void printReplay(std::ostream& out, const std::vector<ReplayedGame>& games, const std::string& file,
                 uint32_t budgetThousands) {
    out << "Replay of " << games.size() << (games.size() == 1 ? " game" : " games") << " from "
        << file << ", budget " << budgetThousands << "K\n";
    for (std::size_t n = 0; n < games.size(); ++n) {
        const ReplayedGame& g = games[n];
        out << "Game " << n + 1 << " (line " << g.game->line << "), Korvalt "
            << (g.game->korvaltFirst ? 'X' : 'O') << ", "
            << (g.freshEngine ? "a fresh engine" : "the engine of the game before") << "\n";
        if (!g.answers.empty()) {
            out << "  answer  opponent  reply  record  growth ms  positions    lookups   steps  "
                   "longest step ms\n";
        }
        for (std::size_t i = 0; i < g.answers.size(); ++i) {
            const ReplayedAnswer& a = g.answers[i];
            char row[160];
            std::snprintf(
                row, sizeof row, "  %6zu  %-8s  %-5s  %-6s  %9.1f  %9llu  %9llu  %6ld  %15.2f\n",
                i + 1, text(a.opponent).c_str(), text(a.reply).c_str(),
                a.recorded ? text(*a.recorded).c_str() : "-", a.growthSeconds * 1e3,
                static_cast<unsigned long long>(a.positions),
                static_cast<unsigned long long>(a.lookups), a.steps, a.longestStepSeconds * 1e3);
            out << row;
        }
        out << "  " << g.answers.size() << (g.answers.size() == 1 ? " answer, " : " answers, ")
            << g.matched << " as recorded; "
            << (g.end == ReplayEnd::Occupied || g.end == ReplayEnd::Refused ? "stopped: " : "")
            << g.how << "\n";
    }
    const Totals t = totalsOf(games);
    out << "Over " << t.answers << " answers, " << t.matched << " of the " << t.recorded
        << " recorded replies as recorded\n"
        << "  growth median " << format("%.1f", t.medianMs) << " ms, 95th percentile "
        << format("%.1f", t.p95Ms) << " ms, max " << format("%.1f", t.maxMs) << " ms; longest step "
        << format("%.2f", t.longestStepMs) << " ms; " << format("%.0f", t.positionsPerSecond)
        << " positions/s\n";
}

void printReplayJson(std::ostream& out, const std::vector<ReplayedGame>& games,
                     const std::string& file, uint32_t budgetThousands) {
    out << "{\"file\": " << jsonString(file) << ", \"budget\": " << budgetThousands
        << ", \"games\": [";
    for (std::size_t n = 0; n < games.size(); ++n) {
        const ReplayedGame& g = games[n];
        out << (n > 0 ? ", " : "") << "{\"line\": " << g.game->line << ", \"side\": \""
            << (g.game->korvaltFirst ? 'X' : 'O')
            << "\", \"fresh_engine\": " << (g.freshEngine ? "true" : "false") << ", \"answers\": [";
        for (std::size_t i = 0; i < g.answers.size(); ++i) {
            const ReplayedAnswer& a = g.answers[i];
            out << (i > 0 ? ", " : "") << "{\"opponent\": \"" << text(a.opponent)
                << "\", \"reply\": \"" << text(a.reply) << "\", \"recorded\": "
                << (a.recorded ? jsonString(text(*a.recorded)) : std::string("null"))
                << ", \"growth_ms\": " << format("%.3f", a.growthSeconds * 1e3)
                << ", \"positions\": " << a.positions << ", \"lookups\": " << a.lookups
                << ", \"steps\": " << a.steps
                << ", \"longest_step_ms\": " << format("%.3f", a.longestStepSeconds * 1e3) << "}";
        }
        out << "], \"matched\": " << g.matched << ", \"end\": \"" << endName(g.end)
            << "\", \"how\": " << jsonString(g.how) << "}";
    }
    const Totals t = totalsOf(games);
    out << "], \"answers\": " << t.answers << ", \"recorded_answers\": " << t.recorded
        << ", \"matched\": " << t.matched
        << ", \"growth_ms\": {\"median\": " << format("%.3f", t.medianMs)
        << ", \"p95\": " << format("%.3f", t.p95Ms) << ", \"max\": " << format("%.3f", t.maxMs)
        << "}, \"longest_step_ms\": " << format("%.3f", t.longestStepMs)
        << ", \"positions_per_second\": " << format("%.1f", t.positionsPerSecond) << "}\n";
}
