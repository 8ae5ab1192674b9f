#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: terminal_end_test.sh PROGRAM CASE
# Types into PROGRAM at a pseudo-terminal, made by script(1), and ends the input with Ctrl-D
# twice: the first ends the line typed so far, the second, at the start of a line, is the end of
# input.  A terminal reports it once and then reads on, so the run must end at once, take
# nothing typed after it, print nothing and exit 0.  Skipped where script is missing or can make
# no pseudo-terminal.  script runs the command through $SHELL, which on a service account may be
# nologin: the test's own shell is /bin/sh.
set -u
export SHELL=/bin/sh
program=$1 case_name=$2
# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"
make_work
# The command script runs at the terminal leads a session and a process group of its own, which
# the program under test is in; it writes its process ID to $work/session.  However the test
# ends, that whole group ends with it.
end_session() {
  [ -s "$work/session" ] && kill -KILL -- "-$(cat "$work/session")" 2> /dev/null
  [ -z "${terminal:-}" ] || kill "$terminal" 2> /dev/null
}
trap 'end_session; rm -rf "$work"' EXIT

first="3\nABC\nBCA\nCAD\n"
second="4\nMMTT\nMKTT\nMKTW\nMKTM\n"
end_of_input='\004\004'

case $case_name in
after-first-size) keys=("3" "$end_of_input") ;;
inside-first-case-last-line) keys=("${first%\\n}" "$end_of_input") ;;
inside-first-case-last-line-then-second-case) keys=("${first%\\n}" "$end_of_input" "$second") ;;
after-second-size) keys=("$first" "4" "$end_of_input") ;;
*) echo "no such case: $case_name"; exit 2 ;;
esac

fail() { echo "FAIL: $case_name: $*"; exit 1; }

command -v script > /dev/null || skip "script (bsdutils) is not installed"
script -q -e -c true /dev/null < /dev/null > "$work/probe" 2>&1 ||
  skip "script cannot make a pseudo-terminal here: $(tr -d '\r' < "$work/probe" | head -n 2)"

# The keys go through a FIFO that stays open to the end, so script never sees its input end.
mkfifo "$work/keys"
exec 3<> "$work/keys"
script -q -f -e -c "$(printf 'echo $$ > %q; %q > %q; echo $? > %q' "$work/session" "$program" "$work/out" "$work/status")" /dev/null \
  < "$work/keys" > "$work/screen" 2>&1 &
terminal=$!
for key in "${keys[@]}"; do
  sleep 0.3
  # Each Ctrl-D is sent on its own, as a person types it.
  if [ "$key" = "$end_of_input" ]; then
    printf '\004' >&3
    sleep 0.3
    printf '\004' >&3
  else
    printf "%b" "$key" >&3
  fi
done

# Well within a second on an idle machine; the margin is for a loaded one.
for _ in $(seq 50); do kill -0 "$terminal" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$terminal" 2> /dev/null; then
  fail "still reading 5 s after the end of input: $(tr -d '\r' < "$work/screen" | tail -n 3)"
fi
wait "$terminal"
exec 3>&-

[ "$(cat "$work/status" 2> /dev/null)" = 0 ] || fail "exit status $(cat "$work/status" 2> /dev/null)"
[ ! -s "$work/out" ] || fail "printed $(od -c "$work/out" | head -3)"
