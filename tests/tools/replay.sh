#!/usr/bin/env bash
# The bench's replay of recorded games: the report's structure in JSON and in text, the replies
# set beside the record, a game stopped where a recorded move lands on a stone, and which games
# keep the engine of the game before.
# Usage: replay.sh KORVALT_BENCH GAMES
set -u
bench=$1
games=$2
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# has TEXT WHAT PATTERN: TEXT matches the extended regular expression PATTERN.
has() {
  grep -qE -- "$3" <<<"$1" || fail "$2: no match for '$3' in: $1"
}

json=$("$bench" --replay "$games" --budget 2 --json) || fail "--json exited $?"
[ "$(wc -l <<<"$json")" -eq 1 ] || fail "--json is not one line"
move='"[0-9]+,[0-9]+"'
number='[0-9]+(\.[0-9]+)?'
answer="\{\"opponent\": $move, \"reply\": $move, \"recorded\": ($move|null), \"growth_ms\": $number, \"positions\": [0-9]+, \"lookups\": [0-9]+, \"steps\": [0-9]+, \"longest_step_ms\": $number\}"
[ "$(grep -oE "$answer" <<<"$json" | wc -l)" -eq 5 ] || fail "not five well-formed answers in: $json"
has "$json" "header" "^\{\"file\": \"[^\"]*replay.games\", \"budget\": 2, \"games\": \[\{\"line\": 3, \"side\": \"O\", \"fresh_engine\": true, "
has "$json" "game 1" "\"opponent\": \"7,7\", \"reply\": \"8,8\", \"recorded\": \"8,8\", \"growth_ms\": $number, \"positions\": [1-9][0-9]*, \"lookups\": [1-9][0-9]*, \"steps\": [1-9]"
has "$json" "game 1" "\"opponent\": \"6,6\", \"reply\": \"9,7\", \"recorded\": \"9,7\".*\], \"matched\": 2, \"end\": \"record_ends\", \"how\": \"the record ends with the game open\"\}, \{\"line\": 6, \"side\": \"X\", \"fresh_engine\": true"
has "$json" "game 2" "\"line\": 6, \"side\": \"X\", \"fresh_engine\": true, \"answers\": \[\{\"opponent\": \"7,6\", \"reply\": \"8,6\", \"recorded\": \"0,0\"[^]]*\], \"matched\": 0, \"end\": \"occupied\", \"how\": \"the opponent's recorded 8,6 lands on a stone: the replies changed\"\}"
has "$json" "game 3" "\"line\": 7, \"side\": \"O\", \"fresh_engine\": false, .*\"recorded\": null.*\], \"matched\": 1, \"end\": \"record_ends\""
has "$json" "totals" "\], \"answers\": 5, \"recorded_answers\": 4, \"matched\": 3, \"growth_ms\": \{\"median\": $number, \"p95\": $number, \"max\": $number\}, \"longest_step_ms\": $number, \"positions_per_second\": $number\}$"

text=$("$bench" --replay "$games" --budget 2) || fail "the table exited $?"
has "$text" "text" "^Replay of 3 games from .*replay.games, budget 2K"
has "$text" "text" "Game 3 \(line 7\), Korvalt O, the engine of the game before"
has "$text" "text" "1 answer, 0 as recorded; stopped: the opponent's recorded 8,6 lands on a stone: the replies changed"
has "$text" "text" "Over 5 answers, 3 of the 4 recorded replies as recorded"
has "$text" "text" "growth median $number ms, 95th percentile $number ms, max $number ms; longest step $number ms"

[ "$failures" -eq 0 ] || exit 1
echo "the replay reports 3 games, 5 answers and the stop on a taken cell"
