#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: terminal_rest_test.sh PROGRAM STDIN_TERMINAL CASE
# Runs `{ PROGRAM; head -c N; }` at a pseudo-terminal in raw or canonical mode at which the case's
# input was typed, and nothing more (STDIN_TERMINAL runs a command so): fails unless it prints the
# report, or nothing, followed by exactly the N bytes typed after the last one the run needed.  A
# run that takes more leaves the next reader waiting, until `timeout` ends it.
set -u
program=$1 stdin_terminal=$2 case_name=$3
# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"
make_work

pair="3\nABC\nBCA\nCAD\n4\nMMTT\nMKTT\nMKTW\nMKTM\n"
pair_report="3 3 B\n3 4 K\n"

# expect MODE INPUT REPORT REST (printf formats): typed INPUT, the run prints REPORT and the next
# reader gets REST.
expect() {
  printf "%b" "$2" > "$work/input"
  printf "%b" "$4" > "$work/rest"
  { printf "%b" "$3"; cat "$work/rest"; } > "$work/expected"
  # shellcheck disable=SC2016 # expanded by the shell that runs the command
  "$stdin_terminal" "$1" "$work/input" sh -c 'count=$1; shift; "$@"; echo $? > "$0"; timeout 10 head -c "$count"' \
    "$work/status" "$(wc -c < "$work/rest")" "$program" > "$work/out" 2> "$work/err"
  [ $? -ne 77 ] || skip "$(cat "$work/out")"
  [ "$(cat "$work/status")" = 0 ] || fail "$1 mode: exit status $(cat "$work/status")"
  [ ! -s "$work/err" ] || fail "$1 mode: wrote to stderr: $(head -c 300 "$work/err")"
  cmp -s "$work/expected" "$work/out" || fail "$1 mode: printed $(od -c "$work/out" | head -4)"
}

case $case_name in
raw-pair-then-rest) expect raw "${pair}REST\n" "$pair_report" "REST\n" ;;
canonical-pair-then-rest) expect canonical "${pair}REST\n" "$pair_report" "REST\n" ;;
# The run ends on a size inside a line; reading a byte at a time, it takes the byte after it too.
raw-size-ends-run) expect raw "300 REST\nMORE\n" "" "REST\nMORE\n" ;;
canonical-size-ends-run) expect canonical "300 REST\nMORE\n" "" "REST\nMORE\n" ;;
raw-loop)
  # The man page's loop over ten pairs, then a size 0 that ends it, all typed at once: it must
  # print what it prints from the same input in a file, 20 lines.
  : > "$work/input"
  for stray in 1 2 3 4 5 6 7 8 9 10; do
    awk -v s="$stray" 'BEGIN {
      print 3; for (i = 0; i < 9; i++) printf "%s%s", (i == 2 + s % 7 ? "D" : i < 2 ? "B" : "A"), (i % 3 == 2 ? "\n" : "")
      print 4; for (i = 0; i < 16; i++) printf "%s%s", (i == 3 + s ? "W" : i < 3 ? "K" : "M"), (i % 4 == 3 ? "\n" : "")
    }' >> "$work/input"
  done
  printf '0\n' >> "$work/input"
  # shellcheck disable=SC2016 # expanded by the shell that runs the command
  loop='while out=$("$@") && [ -n "$out" ]; do printf "%s\n" "$out"; done'
  sh -c "$loop" sh "$program" < "$work/input" > "$work/expected"
  [ "$(wc -l < "$work/expected")" -eq 20 ] || fail "from a file, the loop printed $(wc -l < "$work/expected") lines of 20"
  timeout 20 "$stdin_terminal" raw "$work/input" sh -c "$loop" sh "$program" > "$work/out"
  cmp -s "$work/expected" "$work/out" ||
    fail "raw mode: the loop printed $(wc -l < "$work/out") lines, not those from a file: $(diff "$work/expected" "$work/out" | head -5)" ;;
*)
  echo "no such case: $case_name"; exit 2 ;;
esac
