#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: hostile_input_test.sh PROGRAM CASE NONBLOCKING_STDIN
# Runs PROGRAM in one hostile setting and fails unless it exits 0, writes nothing to stderr,
# and writes to stdout exactly the expected report, where the setting lets it write at all.  A
# program whose output has no reader left must instead be ended by SIGPIPE, and one that cannot
# write its answer must exit 1 with one line on stderr saying why; with no answer to write, no
# output ever makes it fail.
set -u
program=$1 case_name=$2 nonblocking_stdin=$3
# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"
make_work

pair="3\nABC\nBCA\nCAD\n4\nMMTT\nMKTT\nMKTW\nMKTM\n"
pair_report="3 3 B\n3 4 K\n"
printf "%b" "$pair" > "$work/pair"
printf "%b" "$pair_report" > "$work/pair.report"
: > "$work/nothing"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_run STATUS STDOUT_FILE EXPECTED_FILE WHAT
expect_run() {
  [ "$1" -eq 0 ] || fail "$4: exit status $1"
  [ ! -s "$work/err" ] || fail "$4: wrote to stderr: $(head -c 300 "$work/err")"
  [ -z "$3" ] || cmp -s "$3" "$2" || fail "$4: stdout is not $(basename "$3"): $(od -c "$2" | head -3)"
}

# expect_answer_lost STATUS REASON WHAT: the run ended with status 1 and the one line on stderr
# that names the system's REASON.
expect_answer_lost() {
  [ "$1" -eq 1 ] || fail "$3: exit status $1, not 1"
  printf 'odd-cell: cannot write the answer: %s\n' "$2" > "$work/err.expected"
  cmp -s "$work/err.expected" "$work/err" || fail "$3: stderr is not one line with \"$2\": $(head -c 300 "$work/err")"
}

# run_into_closed_pipe SIGPIPE_SETTING INPUT: runs the program on INPUT with its standard output
# a pipe whose every reader has closed, SIGPIPE set by env's SIGPIPE_SETTING (--default-signal
# or --ignore-signal, whatever the test runner left it at); returns its status.
run_into_closed_pipe() {
  mkfifo "$work/out.fifo"
  exec 5<> "$work/out.fifo"
  exec 6> "$work/out.fifo"
  exec 5<&-
  env "$1=PIPE" "$program" < "$2" >&6 2> "$work/err"
  local status=$?
  exec 6>&-
  return "$status"
}

# run_nonblocking DATA LATE: runs the program with its standard input non-blocking, on a FIFO that
# holds DATA (printf format) when the run starts, and LATE too 0.3 s later, when its writer
# leaves; returns its status.
run_nonblocking() {
  mkfifo "$work/in.fifo"
  # shellcheck disable=SC2059 # DATA and LATE are formats, as the pair above is
  { printf "$1"; sleep 0.3; printf "$2"; } > "$work/in.fifo" 2> /dev/null &
  "$nonblocking_stdin" "$program" < "$work/in.fifo" > "$work/out" 2> "$work/err"
  local status=$?
  wait
  return "$status"
}

case $case_name in
stdin-closed)
  "$program" <&- > "$work/out" 2> "$work/err"
  expect_run $? "$work/out" "$work/nothing" "standard input closed" ;;

stdin-directory)
  "$program" < "$work" > "$work/out" 2> "$work/err"
  expect_run $? "$work/out" "$work/nothing" "standard input a directory" ;;

stdout-full)
  "$program" < "$work/pair" > /dev/full 2> "$work/err"
  expect_answer_lost $? "No space left on device" "the answer to /dev/full" ;;

stdout-full-bad-input)
  printf 'x\n' | "$program" > /dev/full 2> "$work/err"
  expect_run $? /dev/null "" "bad input, standard output /dev/full" ;;

stdout-closed)
  "$program" < "$work/pair" >&- 2> "$work/err"
  expect_answer_lost $? "Bad file descriptor" "the answer to a closed standard output" ;;

stdout-closed-bad-input)
  printf 'x\n' | "$program" >&- 2> "$work/err"
  expect_run $? /dev/null "" "bad input, standard output closed" ;;

stdout-reader-gone-sigpipe-ignored)
  run_into_closed_pipe --ignore-signal "$work/pair"
  expect_answer_lost $? "Broken pipe" "the answer to a pipe with no reader, SIGPIPE ignored" ;;

stdout-reader-gone-sigpipe-ignored-bad-input)
  printf 'x\n' > "$work/bad"
  run_into_closed_pipe --ignore-signal "$work/bad"
  expect_run $? /dev/null "" "bad input to a pipe with no reader, SIGPIPE ignored" ;;

stdout-reader-gone)
  # Output is a pipe whose every reader has closed: like any filter, the program is ended by
  # SIGPIPE at its first write, with nothing on stderr.
  run_into_closed_pipe --default-signal "$work/pair"
  status=$?
  [ "$status" -eq $((128 + $(kill -l PIPE))) ] || fail "reader gone: exit status $status, not death by SIGPIPE"
  [ ! -s "$work/err" ] || fail "reader gone: wrote to stderr: $(head -c 300 "$work/err")" ;;

pipe-left-open)
  # The writer keeps the pipe open after the pair: the answer must come without more input.
  mkfifo "$work/fifo"
  "$program" < "$work/fifo" > "$work/out" 2> "$work/err" &
  pid=$!
  exec 3> "$work/fifo"
  cat "$work/pair" >&3
  for _ in $(seq 100); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2> /dev/null; then
    fail "still running 10 s after the pair: it waits for input past the second case"
    kill "$pid"
  fi
  wait "$pid"
  status=$?
  exec 3>&-
  expect_run $status "$work/out" "$work/pair.report" "pipe left open after the pair" ;;

stdin-nonblocking-empty)
  # Standard input left non-blocking by another program, its writer still there but no data yet:
  # the first read finds none, and the run waits for the pair as on a blocking input.
  run_nonblocking "" "$pair"
  expect_run $? "$work/out" "$work/pair.report" "non-blocking standard input, the pair late" ;;

stdin-nonblocking-after-size)
  run_nonblocking '3\n' "${pair#3\\n}"
  expect_run $? "$work/out" "$work/pair.report" "non-blocking standard input, late after the size" ;;

stdin-nonblocking-inside-last-line)
  run_nonblocking "${pair%M\\n}" 'M\n'
  expect_run $? "$work/out" "$work/pair.report" "non-blocking standard input, late in the last line" ;;

stdin-nonblocking-writer-leaves)
  # The writer leaves inside the first case: the end of the input, which prints nothing.
  run_nonblocking '3\nABC\n' ""
  expect_run $? "$work/out" "$work/nothing" "non-blocking standard input, its writer gone in a case" ;;

noise-after-pair)
  { cat "$work/pair"; head -c 100M /dev/urandom; } | "$program" > "$work/out" 2> "$work/err"
  expect_run "${PIPESTATUS[1]}" "$work/out" "$work/pair.report" "100 MB of noise after the pair" ;;

long-lines)
  # Two cases of size 262 whose 262 lines hold 10,000 bytes each; only the first 262 bytes of
  # a line are cells.  The correct letter fills the first 261 cells of row 1, the stray letter
  # is the last cell of row 262, and every byte past the square is a stray letter too.
  awk 'BEGIN {
    for (i = 0; i < 262 - 1; i++) correct_cells = correct_cells "C"
    for (i = 0; i < 10000 - 262; i++) tail = tail "S"
    for (i = 0; i < 262 - 1; i++) filler = filler "M"
    for (c = 0; c < 2; c++) {
      print 262
      print correct_cells "M" tail
      for (r = 2; r < 262; r++) print filler "M" tail
      print filler "S" tail
    }
  }' > "$work/long"
  printf '262 262 C\n262 262 C\n' > "$work/long.report"
  "$program" < "$work/long" > "$work/out" 2> "$work/err"
  expect_run $? "$work/out" "$work/long.report" "size 262 with lines of 10,000 bytes" ;;

*)
  echo "no such case: $case_name"; exit 2 ;;
esac

[ "$failures" -eq 0 ]
