#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: rest_of_input_test.sh PROGRAM CASE STDIN_SOCKET STDIN_FILLED_PIPE [REFUSE_CALLS CALL ERROR]
# Runs `{ PROGRAM; cat; }` on an input from a regular file, from a pipe and from a stream socket
# (STDIN_SOCKET runs a command with one on its standard input; STDIN_FILLED_PIPE with a pipe that
# holds the whole input before it starts), and fails unless each prints the report, or nothing,
# followed by exactly the bytes after the last one the run needed: the next reader of the input
# goes on where the run stopped.  With REFUSE_CALLS, the program runs with CALL failing with ERROR
# (REFUSE_CALLS runs a command so; CALL@COUNT[/FAILURES] lets the first COUNT calls through), from
# the ways of input that make CALL; where no filter can refuse a call, the case is skipped.
set -u
program=$1 case_name=$2 stdin_socket=$3 stdin_filled_pipe=$4
# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"
make_work

# The command that runs the program, and the ways standard input reaches it: a regular file, a
# pipe and a stream socket.
run=("$program")
ways=(file pipe socket)
refusal="" reads_bytes=""
if [ $# -gt 4 ]; then
  refusal="$6 refused with $7"
  run=("$5" "$6" "$7" "$program")
  # Where the kind of input cannot be told, or the way it is read and given back fails at the
  # start, the run reads a byte at a time.  Each call is made on the ways of input listed.
  reads_bytes=yes
  case $6 in
  read) ;;
  read@*) ways=(pipe socket) ;;
  recvmsg*) ways=(socket) ;;
  lseek*) ways=(file) ;;
  fstat*) ;;
  *) ways=(pipe) ;;
  esac
  # The filter works, or cannot be installed: then the case is skipped.
  : | "$5" "$6" "$7" - || exit
fi

first="3\nABC\nBCA\nCAD\n"
second="4\nMMTT\nMKTT\nMKTW\nMKTM\n"
pair_report="3 3 B\n3 4 K\n"

failures=0
fail() { echo "FAIL: ${refusal:+$refusal: }$*"; failures=$((failures + 1)); }

# square N STRAY_INDEX CORRECT STRAY: a well-formed case of size N.  Cells are numbered from 0 in
# reading order; the stray letter is at STRAY_INDEX and the correct letter in the N-1 cells after
# it, wrapping round to the first cell; M (or Q, when M is taken) fills the rest.
square() {
  awk -v n="$1" -v stray_index="$2" -v correct="$3" -v stray="$4" 'BEGIN {
    filler = (correct != "M" && stray != "M") ? "M" : (correct != "Q" && stray != "Q") ? "Q" : "X"
    print n
    for (r = 0; r < n; r++) {
      line = ""
      for (c = 0; c < n; c++) {
        after = (r * n + c - stray_index + n * n) % (n * n)
        line = line (after == 0 ? stray : after < n ? correct : filler)
      }
      print line
    }
  }'
}

# answer N STRAY_INDEX CORRECT: the report line of that square.
answer() {
  echo "$(($2 / $1 + 1)) $(($2 % $1 + 1)) $3"
}

# from WAY FILE COMMAND...: runs COMMAND (a shell command: sh -c COMMAND) with FILE's bytes on its
# standard input, coming the way WAY says.
from() {
  local way=$1 file=$2
  shift 2
  case $way in
  file) sh -c "$@" < "$file" ;;
  pipe)
    # shellcheck disable=SC2002 # the pipe is the point
    cat "$file" | sh -c "$@" ;;
  socket) "$stdin_socket" sh -c "$@" < "$file" ;;
  filled-pipe) "$stdin_filled_pipe" "$file" sh -c "$@" ;;
  esac
}

# expect_run WHAT: the run's status in $work/status must be 0, its stderr empty and what it and
# the next reader printed, $work/out, must be $work/expected.
expect_run() {
  local status
  status=$(cat "$work/status")
  [ "$status" -eq 0 ] || fail "$1: exit status $status"
  [ ! -s "$work/err" ] || fail "$1: wrote to stderr: $(head -c 300 "$work/err")"
  cmp -s "$work/expected" "$work/out" ||
    fail "$1: expected $(wc -c < "$work/expected") bytes, got $(wc -c < "$work/out"): $(od -c "$work/out" | head -4)"
}

# expect_rest WHAT REPORT: the input is $work/used, then $work/rest; the program must print
# REPORT (printf format) and leave, from each way, exactly $work/rest for cat to print.
expect_rest() {
  cat "$work/used" "$work/rest" > "$work/input"
  { printf "%b" "$2"; cat "$work/rest"; } > "$work/expected"
  local way
  for way in "${ways[@]}"; do
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    from "$way" "$work/input" '"$@"; echo $? > "$0"; cat' "$work/status" "${run[@]}" > "$work/out" 2> "$work/err"
    expect_run "$1, from a $way"
  done
}

# size_ends_run: the run ends on a size, whose next byte, the first of $work/rest, it leaves.  Read
# a byte at a time, it reads that byte to see where the number ends, and so takes it too.
size_ends_run() {
  [ -n "$reads_bytes" ] || return 0
  head -c 1 "$work/rest" >> "$work/used"
  tail -c +2 "$work/rest" > "$work/rest-after" && mv "$work/rest-after" "$work/rest"
}

# write_pairs SIZE...: $work/puzzles.txt, pairs of squares of these sizes in turn, with a blank
# line and a line of one space before every third pair; $work/expected, their answers.
write_pairs() {
  local letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ index=0 n pair half stray_index correct stray
  : > "$work/puzzles.txt"
  : > "$work/expected"
  for n in "$@"; do
    pair=$((index / 2)) half=$((index % 2)) index=$((index + 1))
    [ "$half" -eq 0 ] && [ $((pair % 3)) -eq 0 ] && printf "\n \n" >> "$work/puzzles.txt"
    stray_index=$(((pair * 7919 + half * 104729) % (n * n)))
    correct=${letters:$(((pair + half * 5) % 26)):1}
    stray=${letters:$(((pair * 3 + half + 11) % 26)):1}
    [ "$stray" = "$correct" ] && stray=${letters:$(((pair * 3 + half + 12) % 26)):1}
    square "$n" "$stray_index" "$correct" "$stray" >> "$work/puzzles.txt"
    answer "$n" "$stray_index" "$correct" >> "$work/expected"
  done
}

# in_pieces FILE: writes FILE five bytes at a time, pausing between pieces.
in_pieces() {
  local at size
  size=$(wc -c < "$1")
  for ((at = 0; at < size; at += 5)); do
    tail -c +$((at + 1)) "$1" | head -c 5
    sleep 0.02
  done
}

# relay WAY COMMAND...: runs COMMAND on this shell's standard input, a pipe, or on a socket that
# carries it.
relay() {
  if [ "$1" = socket ]; then "$stdin_socket" "${@:2}"; else "${@:2}"; fi
}

# expect_loop WHAT [WAY...]: the loop the man page shows, over the pairs in $work/puzzles.txt, must
# print $work/expected from each WAY, or from each way.
expect_loop() {
  local way what=$1
  shift
  for way in "${@:-${ways[@]}}"; do
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    from "$way" "$work/puzzles.txt" 'while out=$("$@") && [ -n "$out" ]; do printf "%s\n" "$out"; done' \
      sh "${run[@]}" > "$work/out"
    cmp -s "$work/expected" "$work/out" ||
      fail "$what, from a $way: the loop printed $(wc -l < "$work/out") lines, not $(wc -l < "$work/expected"): $(diff "$work/expected" "$work/out" | head -5)"
  done
}

case $case_name in
third-case-after-pair)
  printf "%b" "$first$second" > "$work/used"
  printf "%bREST OF FILE\n" "$first" > "$work/rest"
  expect_rest "a third case and text after the pair" "$pair_report" ;;

largest-pair-then-100k)
  # Two squares of the largest size and 100 KB after them: the stream reads ahead several times.
  { square 262 0 C S; square 262 68643 K W; } > "$work/used"
  head -c 102400 /dev/urandom > "$work/rest"
  expect_rest "two 262 squares, then 100 KB" "$(answer 262 0 C)\n$(answer 262 68643 K)\n" ;;

last-line-without-line-feed)
  printf "%b4\nMMTT\nMKTT\nMKTW\nMKTM" "$first" > "$work/used"
  : > "$work/rest"
  expect_rest "last line without its line feed" "$pair_report" ;;

first-size-above-range)
  # The formatted read stops at the byte after the number and leaves it for the next reader.
  printf "300" > "$work/used"
  printf "\n%b%b" "${first#3\\n}" "$second" > "$work/rest"
  size_ends_run
  expect_rest "a first size of 300" "" ;;

first-byte-not-a-number)
  # The very first byte stops the size read: the run used nothing and the offset stays at 0.
  : > "$work/used"
  printf "x\nREST\n" > "$work/rest"
  size_ends_run
  expect_rest "a first byte that is not a number" "" ;;

sign-without-digit)
  # The formatted read uses up a sign even when no digit follows it.
  printf "  -" > "$work/used"
  printf "x\nREST\n" > "$work/rest"
  size_ends_run
  expect_rest "a sign with no digit after it" "" ;;

second-size-not-a-number)
  printf "%b\n\n  \n" "$first" > "$work/used"
  printf "abc\n%b" "$second" > "$work/rest"
  size_ends_run
  expect_rest "a second size abc after blank lines" "" ;;

input-ends-inside-case)
  printf "%b4\nMMTT\nMK" "$first" > "$work/used"
  : > "$work/rest"
  expect_rest "input ending inside the second case" "" ;;

answer-to-reader-gone)
  # The program is ended by SIGPIPE as it writes its answer to a pipe nobody reads: what it used
  # was settled before the answer was written, so cat still prints what follows the pair.
  printf "%b%bREST\n" "$first" "$second" > "$work/input"
  mkfifo "$work/out.fifo"
  exec 5<> "$work/out.fifo"
  exec 6> "$work/out.fifo"
  exec 5<&-
  printf "REST\n" > "$work/expected"
  for way in "${ways[@]}"; do
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    from "$way" "$work/input" 'env --default-signal=PIPE "$@" >&6; echo $? > "$0"; cat' "$work/status" "${run[@]}" \
      > "$work/out" 2> "$work/err"
    status=$(cat "$work/status")
    [ "$status" -eq $((128 + $(kill -l PIPE))) ] ||
      fail "answer to a pipe nobody reads, from a $way: exit status $status, not death by SIGPIPE"
    cmp -s "$work/expected" "$work/out" ||
      fail "answer to a pipe nobody reads, from a $way: cat printed $(od -c "$work/out" | head -4)"
  done
  exec 6>&- ;;

fifo)
  # Through a FIFO the pair and what follows it arrive at once, and the writer keeps its end open
  # until the answer is out (or for 10 s): the run must leave what follows for the next reader.
  mkfifo "$work/in.fifo"
  {
    printf "%b%bREST OF FILE\n" "$first" "$second"
    for _ in $(seq 100); do [ -s "$work/out" ] && break; sleep 0.1; done
  } > "$work/in.fifo" &
  { "${run[@]}" > "$work/out"; cat > "$work/rest"; } < "$work/in.fifo" 2> "$work/err"
  wait
  printf "%b" "$pair_report" > "$work/expected"
  cmp -s "$work/expected" "$work/out" || fail "through a FIFO: $(od -c "$work/out" | head -4)"
  [ ! -s "$work/err" ] || fail "through a FIFO: wrote to stderr: $(head -c 300 "$work/err")"
  [ "$(cat "$work/rest")" = "REST OF FILE" ] || fail "through a FIFO, the next reader got: $(od -c "$work/rest" | head -4)" ;;

writer-in-small-pieces)
  # The writer sends the pair and what follows it five bytes at a time, with pauses: the last
  # piece the run needs holds a byte after the pair, which the next reader must still get.
  printf "%b%bREST\n" "$first" "$second" > "$work/input"
  printf "%bREST\n" "$pair_report" > "$work/expected"
  for way in "${ways[@]}"; do
    [ "$way" != file ] || continue
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    in_pieces "$work/input" | relay "$way" sh -c '"$@"; echo $? > "$0"; cat' "$work/status" "${run[@]}" \
      > "$work/out" 2> "$work/err"
    expect_run "a pair written in pieces, from a $way"
  done ;;

writer-keeps-pipe-open)
  # The writer sends the pair and REST at once, then keeps its end open until the answer is out,
  # or for 10 s: the run must answer without waiting for the end of the input and leave REST.
  printf "%b%bREST\n" "$first" "$second" > "$work/input"
  printf "%b" "$pair_report" > "$work/expected"
  for way in "${ways[@]}"; do
    [ "$way" != file ] || continue
    rm -f "$work/out" "$work/late"
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    {
      cat "$work/input"
      for _ in $(seq 100); do [ -s "$work/out" ] && break; sleep 0.1; done
      [ -s "$work/out" ] || : > "$work/late"
    } | relay "$way" sh -c 'out=$1 status=$2 rest=$3; shift 3; "$@" > "$out"; echo $? > "$status"; cat > "$rest"' \
      sh "$work/out" "$work/status" "$work/rest" "${run[@]}" 2> "$work/err"
    expect_run "a writer that keeps its end open, from a $way"
    [ ! -e "$work/late" ] || fail "a writer that keeps its end open, from a $way: no answer before it closed"
    [ "$(cat "$work/rest")" = REST ] ||
      fail "a writer that keeps its end open, from a $way: the next reader got $(od -c "$work/rest" | head -4)"
  done ;;

loop-over-50-pairs)
  # Fifty pairs of mixed sizes, some with blank lines or spaces before them, solved pair by pair
  # by the loop the man page shows.
  sizes=(3 4 5 26 27 100 262 7 3 61)
  pair_sizes=()
  for pair in $(seq 0 49); do
    for half in 0 1; do pair_sizes+=("${sizes[$(((pair * 3 + half * 7) % ${#sizes[@]}))]}"); done
  done
  write_pairs "${pair_sizes[@]}"
  expect_loop "fifty pairs" ;;

loop-over-pairs-of-every-size)
  # Pairs of every size from 3 to 262, the larger ones holding more than a pipe does, from the
  # file and from a pipe: 260 runs each.
  write_pairs $(seq 3 262)
  expect_loop "pairs of sizes 3 to 262" file pipe ;;

file-over-2-gib)
  # The pair, then REST, then a hole up to 3 GiB, which takes no disk: the file's size does not
  # fit 32 bits, and the next reader must still find REST right after the pair.
  printf "%b%bREST\n" "$first" "$second" > "$work/big"
  truncate -s 3G "$work/big" || skip "no file of 3 GiB here"
  { "$program"; head -c 5; } < "$work/big" > "$work/out" 2> "$work/err"
  status=$?
  printf "%bREST\n" "$pair_report" > "$work/expected"
  [ "$status" -eq 0 ] || fail "a file of 3 GiB: exit status $status"
  [ ! -s "$work/err" ] || fail "a file of 3 GiB: wrote to stderr: $(head -c 300 "$work/err")"
  cmp -s "$work/expected" "$work/out" || fail "a file of 3 GiB: $(od -c "$work/out" | head -4)" ;;

give-back-fails)
  # The run cannot leave the rest in place: it prints nothing, and exits 0, as on a read error.
  # Nothing was taken from a pipe or a socket, which the next reader gets whole; a file's offset is
  # wherever the read ahead left it.
  printf "%b%bREST\n" "$first" "$second" > "$work/input"
  : > "$work/expected"
  for way in "${ways[@]}"; do
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    from "$way" "$work/input" 'out=$0 status=$1 rest=$2; shift 2; "$@" > "$out"; echo $? > "$status"; cat > "$rest"' \
      "$work/out" "$work/status" "$work/rest" "${run[@]}" 2> "$work/err"
    expect_run "a give-back that fails, from a $way"
    [ "$way" = file ] || cmp -s "$work/input" "$work/rest" ||
      fail "a give-back that fails, from a $way: the next reader got $(wc -c < "$work/rest") bytes, not all"
  done ;;

loop-ends)
  # The man page's loop ends at the first run that prints nothing: a run that printed its answer
  # but left its pair in place would make it print that pair for ever.
  write_pairs 3 4 5 26 27 100
  : > "$work/expected"
  for way in "${ways[@]}"; do
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    from "$way" "$work/puzzles.txt" 'while out=$("$@") && [ -n "$out" ]; do printf "%s\n" "$out"; done' \
      sh "${run[@]}" | head -n 100 > "$work/out"
    cmp -s "$work/expected" "$work/out" ||
      fail "a loop whose give-back fails, from a $way: it printed $(wc -l < "$work/out") lines, not none"
  done ;;

pair-larger-than-a-look)
  # 300,000 blank lines between the two squares: the run takes what it has consumed, and looks
  # again, more than once before the pair is complete.  A take or a look that fails then is a read
  # error: nothing printed.  Looking again at bytes not taken would show the first square as the
  # second.  A pipe holds the whole input before the run starts, so that its looks are the same
  # at every run.
  { printf "%b" "$first"; head -c 300000 /dev/zero | tr '\0' '\n'; printf "%bREST\n" "$second"; } \
    > "$work/input"
  : > "$work/expected"
  for way in "${ways[@]}"; do
    [ "$way" != pipe ] || way=filled-pipe
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    from "$way" "$work/input" 'out=$0 status=$1; shift; "$@" > "$out"; echo $? > "$status"' \
      "$work/out" "$work/status" "${run[@]}" 2> "$work/err"
    expect_run "a failure between the looks at a pair, from a $way"
  done ;;

*)
  echo "no such case: $case_name"; exit 2 ;;
esac

[ "$failures" -eq 0 ]
