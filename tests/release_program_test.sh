#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: release_program_test.sh SOURCE_DIR WORK_DIR CHECK [STDIN_FILLED_PIPE]
# build: builds the release preset, the program most users run, in WORK_DIR/release.
# hardening: that program is a static PIE where the C library has the start file of one
#   (rcrt1.o), with immediate binding, else static; with read-only relocations either way; and
#   it answers the shipped example.
# instructions: the instructions that program runs, counted by valgrind's callgrind, on two cases
#   of size 3 and on two of size 262, printed; fails unless each counted run printed the answer
#   of its input and exited 0, and above 160,000 and 2,500,000; then the system calls that read
#   input (read, tee, recvmsg) in a run on the two cases of size 262 from a pipe that holds them
#   all before the run starts (STDIN_FILLED_PIPE makes it), counted by valgrind, printed; fails
#   above 16, a handful for each pipe's worth of the 137,820 bytes.
#   Counts are for amd64: other architectures run other instructions and number their calls
#   otherwise.
# memory: under an address-space limit of 1 MB and of 2 MB (prlimit --as), as the man page says,
#   that program is ended by SIGABRT or SIGSEGV, or by the C library with status 127, prints
#   nothing, and leaves all of a file and of a pipe to the next reader: it read nothing.
set -u
source_dir=$1 work=$2 check=$3 stdin_filled_pipe=${4:-}
program=$work/release/odd-cell
example=$source_dir/examples/two-squares

# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"

case $check in
build)
  rm -rf "$work/release" && mkdir -p "$work"
  { cmake -S "$source_dir" --preset release -B "$work/release" && cmake --build "$work/release"; } \
    > "$work/release.log" 2>&1 || { cat "$work/release.log"; fail "the release build failed"; } ;;

hardening)
  description=$(file "$program")
  # What to expect is taken from the toolchain itself, not from the build's own configure check,
  # so that a broken check fails here for what it is.
  kind=$(bash "$source_dir/tests/static_link_kind.sh" "$work/release") || fail "no toolchain to judge the link by"
  if [ "$kind" = static-pie ]; then
    grep -q 'static-pie linked' <<< "$description" || fail "not a static PIE, though the C library has rcrt1.o: $description"
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "not position-independent: $(readelf -h "$program" | grep Type)"
    readelf -d "$program" | grep -q '(FLAGS) *BIND_NOW' || fail "no immediate binding (BIND_NOW)"
  else
    # No dynamic section, so nothing to bind: BIND_NOW does not apply.
    grep -q 'statically linked' <<< "$description" || fail "not static: $description"
  fi
  readelf -lW "$program" | grep -q '^ *GNU_RELRO ' || fail "no read-only relocations (GNU_RELRO)"
  "$program" < "$example.txt" > "$work/release.out" || fail "$program exited with $?"
  cmp "$example.expected" "$work/release.out" || fail "$program does not answer the example" ;;

memory)
  for limit in 1000000 2000000; do
    for way in file pipe; do
      # shellcheck disable=SC2016 # expanded by the shell that runs the command
      reader='prlimit --as="$0" "$1" > "$2"; echo $? > "$3"; cat > "$4"'
      if [ "$way" = file ]; then
        sh -c "$reader" "$limit" "$program" "$work/memory.out" "$work/memory.status" "$work/memory.rest" \
          < "$example.txt" 2> /dev/null
      else
        # shellcheck disable=SC2002 # the pipe is the point
        cat "$example.txt" | sh -c "$reader" "$limit" "$program" "$work/memory.out" "$work/memory.status" \
          "$work/memory.rest" 2> /dev/null
      fi
      status=$(cat "$work/memory.status")
      what="under prlimit --as=$limit, from a $way"
      case $status in 127 | 134 | 139) ;; *) fail "$what: exit status $status, not 127, SIGABRT or SIGSEGV" ;; esac
      [ ! -s "$work/memory.out" ] || fail "$what: printed $(od -c "$work/memory.out" | head -n 3)"
      cmp -s "$example.txt" "$work/memory.rest" || fail "$what: the next reader did not get the whole input"
    done
  done ;;

instructions)
  command -v valgrind > /dev/null || skip "valgrind is not installed (apt-get install valgrind)"
  failed=""
  for size_and_limit in 3:160000 262:2500000; do
    size=${size_and_limit%:*} limit=${size_and_limit#*:}
    input=$work/instructions-$size.txt
    awk -v n="$size" -f "$source_dir/bench/two_cases.awk" > "$input"
    # A count is worth something only for a run that solved both cases: an input the program
    # gives up on runs far fewer instructions.  The stray S is at row 1, column 1 of the first
    # square and at row n, column n of the second; C is the correct letter of both.
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file="$work/callgrind-$size.log" \
      "$program" < "$input" > "$work/instructions-$size.out"
    status=$?
    [ "$status" -eq 0 ] || fail "two cases of size $size: exit status $status under callgrind"
    printf '1 1 C\n%s %s C\n' "$size" "$size" | cmp -s - "$work/instructions-$size.out" ||
      fail "two cases of size $size: the counted run printed $(od -c "$work/instructions-$size.out" | head -n 3)"
    count=$(awk '/Collected :/ { print $NF }' "$work/callgrind-$size.log")
    [ -n "$count" ] || fail "callgrind gave no count for two cases of size $size"
    echo "two cases of size $size: $count instructions (at most $limit)"
    [ "$count" -le "$limit" ] || failed="$failed size $size: $count > $limit;"
  done
  [ -z "$failed" ] || fail "too many instructions:$failed"
  # From a pipe the run looks at the bytes waiting before it takes them.  The pipe holds the whole
  # input from the start, so that the count is the program's own, whatever the speed of a writer.
  # On amd64 read is call 0, tee 276 and recvmsg 47.
  input=$work/instructions-262.txt
  "$stdin_filled_pipe" "$input" valgrind --tool=none --trace-syscalls=yes --log-file="$work/syscalls-262.log" \
    "$program" > "$work/syscalls-262.out" || fail "two cases of size 262 from a pipe: exit status $? under valgrind"
  cmp -s "$work/instructions-262.out" "$work/syscalls-262.out" ||
    fail "two cases of size 262 from a pipe: the run printed $(od -c "$work/syscalls-262.out" | head -n 3)"
  calls=$(grep -cE '^SYSCALL\[[0-9,]+\]\((0|276|47)\) sys_' "$work/syscalls-262.log")
  echo "two cases of size 262 from a pipe: $calls system calls that read input (at most 16)"
  [ "$calls" -le 16 ] || fail "too many reads from a pipe: $calls > 16" ;;

*)
  echo "no such check: $check"; exit 2 ;;
esac
