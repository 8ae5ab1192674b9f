#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: terminal_test.sh PROGRAM EXAMPLE_INPUT EXAMPLE_OUTPUT
# Types EXAMPLE_INPUT into PROGRAM at a pseudo-terminal, one line at a time, and never ends the
# input: fails unless PROGRAM prints EXAMPLE_OUTPUT and exits after the last line is typed.  The
# terminal is script(1)'s or, without it, tmux's; the check is skipped when neither is installed
# or no pseudo-terminal can be made.  Both run the command through $SHELL, which on a service
# account may be nologin: the test's own shell is /bin/sh.
set -u
export SHELL=/bin/sh
program=$1 input=$2 expected=$3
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

# wait_until SECONDS COMMAND...: true as soon as COMMAND succeeds, false when time is up.
wait_until() {
  local tries=$(($1 * 10))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}
not_running() { ! kill -0 "$1" 2> /dev/null; }

# The screen as text: the last lines, without carriage returns or trailing blank lines.
last_lines() {
  tr -d '\r' < "$work/screen" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | tail -n "$1"
}


if command -v script > /dev/null; then
  script -q -e -c true /dev/null < /dev/null > "$work/probe" 2>&1 ||
    skip "script cannot make a pseudo-terminal here: $(tr -d '\r' < "$work/probe" | head -n 2)"
  # script's standard input stays open until the end: the program sees no end of input.
  mkfifo "$work/keys"
  script -q -f -e -c "$(printf 'echo $$ > %q; exec %q' "$work/session" "$program")" /dev/null \
    < "$work/keys" > "$work/screen" 2>&1 &
  terminal=$!
  exec 3> "$work/keys"
  while IFS= read -r line; do printf '%s\n' "$line" >&3; sleep 0.05; done < "$input"
  wait_until 10 not_running "$terminal" || fail "no exit 10 s after the last line: $(last_lines 3)"
  wait "$terminal" || fail "exit status $?"
  exec 3>&-
elif command -v tmux > /dev/null; then
  server=(tmux -L "odd-cell-test-$$" -f /dev/null)
  "${server[@]}" new-session -d true 2> "$work/probe" ||
    skip "tmux cannot make a pseudo-terminal here: $(head -n 2 "$work/probe")"
  "${server[@]}" new-session -d -x 100 -y 40 "$(printf '%q' "$program"); echo \"exit status \$?\"; sleep 60"
  trap '"${server[@]}" kill-server 2> /dev/null; rm -rf "$work"' EXIT
  while IFS= read -r line; do
    "${server[@]}" send-keys -l "$line" && "${server[@]}" send-keys Enter
    sleep 0.05
  done < "$input"
  exited() { "${server[@]}" capture-pane -p > "$work/screen" && grep -q '^exit status' "$work/screen"; }
  wait_until 10 exited || fail "no exit 10 s after the last line: $(last_lines 3)"
  grep -q '^exit status 0$' "$work/screen" || fail "$(grep '^exit status' "$work/screen")"
  sed -i '/^exit status/d' "$work/screen"
else
  skip "neither script (bsdutils) nor tmux is installed"
fi

[ "$(last_lines "$(wc -l < "$expected")")" = "$(cat "$expected")" ] ||
  fail "the answer is not the last thing on the screen: $(last_lines 4)"
