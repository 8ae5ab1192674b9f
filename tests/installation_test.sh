#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: installation_test.sh BUILD_DIR SOURCE_DIR VERSION CHECK
# Checks what a user installs: the installed program and the man page.
set -u
build=$1 source=$2 version=$3 check=$4
# In the build folder, not in TMPDIR, which may be mounted noexec: the installed program runs.
# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"
make_work "$build"
example=$source/examples/two-squares
man_page=$build/odd-cell.1

case $check in
install)
  # Under a prefix whose path holds a space and a quote, as a home folder's may; then the
  # README's uninstall, which leaves the folders.
  prefix="$work/it's my prefix"
  cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"
  cmp -s "$man_page" "$prefix/share/man/man1/odd-cell.1" || fail "no man page in share/man/man1"
  "$prefix/bin/odd-cell" < "$example.txt" > "$work/out" || fail "the installed program exited with $?"
  cmp "$example.expected" "$work/out" || fail "the installed program does not answer the example"
  xargs -d '\n' rm -f -- < "$build/install_manifest.txt" || fail "the README's uninstall command failed"
  left=$(find "$prefix" ! -type d)
  [ -z "$left" ] || fail "the README's uninstall left: $left" ;;

man-page-version)
  # Dated by the newest release in the changelog, which is this version, or the one before it
  # while the changelog's first heading is "## Unreleased".
  if [ "$(grep -m 1 '^## ' "$source/CHANGELOG.md")" = "## Unreleased" ]; then
    released=$(sed -n "s/^## [^ ]* (\([0-9-]*\).*/\1/p" "$source/CHANGELOG.md" | head -n 1)
  else
    released=$(sed -n "s/^## $version (\([0-9-]*\).*/\1/p" "$source/CHANGELOG.md")
  fi
  [ -n "$released" ] || fail "CHANGELOG.md has no release $version"
  grep -q "^\.TH ODD-CELL 1 $released \"odd-cell $version\" " "$man_page" ||
    fail "the man page is not headed with version $version of $released: $(grep '^\.TH' "$man_page")" ;;

man-page-commands)
  # The man page's repairs of three kinds of file, each of which prints nothing or a wrong answer
  # as it stands, its loop over many pairs and the loop fed by a repair, run as the page shows
  # them, on such files.
  # shellcheck disable=SC2016 # "$program" is expanded by the shell that runs each command
  sed -n '/^\.EX/,/^\.EE/{ /odd\\-cell$/p; /^while /p; /| while /p; }' "$source/man/odd-cell.1.in" |
    sed 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g; s/odd-cell/"$program"/g' > "$work/commands"
  [ "$(wc -l < "$work/commands")" -eq 5 ] || fail "the man page shows other commands: $(cat "$work/commands")"
  program=$build/odd-cell
  sed 's/$/\r/' "$example.txt" > "$work/carriage-returns"
  sed 's/^4$/4 /' "$example.txt" > "$work/trailing-blank"
  { printf '\357\273\277'; cat "$example.txt"; } > "$work/byte-order-mark"
  { cat "$example.txt"; echo; cat "$example.txt"; } > "$work/puzzles.txt"
  sed 's/$/\r/' "$work/puzzles.txt" > "$work/crlf.txt"
  cat "$example.expected" "$example.expected" > "$work/two-pairs.expected"
  for broken in carriage-returns trailing-blank byte-order-mark puzzles.txt crlf.txt; do
    IFS= read -r command
    expected=$work/two-pairs.expected
    case $broken in
    puzzles.txt) ;;
    crlf.txt) "$program" < "$work/$broken" | cmp -s - "$example.expected" && fail "$broken: answered without the repair" ;;
    *)
      expected=$example.expected
      "$program" < "$work/$broken" | cmp -s - "$expected" && fail "$broken: answered without the repair" ;;
    esac
    (cd "$work" && file=$broken program=$program sh -c "${command//file/\"\$file\"}") > "$work/out" ||
      fail "$command: exit status $?"
    cmp -s "$expected" "$work/out" || fail "$command on $broken printed: $(cat "$work/out")"
  done < "$work/commands"
  # The loop fed from a pipe solves every pair, as it does from the file.
  loop=$(sed -n 's/ < puzzles\.txt$//p' "$work/commands")
  # shellcheck disable=SC2002 # the pipe is the point
  (cd "$work" && cat puzzles.txt | program=$program sh -c "$loop") > "$work/out" || fail "$loop from a pipe: exit status $?"
  cmp -s "$work/two-pairs.expected" "$work/out" || fail "$loop from a pipe printed: $(cat "$work/out")" ;;

man-page-parallel)
  # EXAMPLES' two runs of GNU parallel, here and over ssh (an ssh that runs the command here), on a
  # file of pairs larger than parallel's blocks of 1 MB, print what the man page's loop does; the
  # same without --recend, which the page warns against, loses answers.
  command -v parallel > /dev/null || skip "GNU parallel is not installed (apt-get install parallel)"
  sed -n '/^\.EX/,/^\.EE/{ /^while .*puzzles\.txt$/p; /^parallel /p; }' "$source/man/odd-cell.1.in" |
    sed 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g' > "$work/commands"
  [ "$(grep -c '^parallel ' "$work/commands")" -eq 2 ] || fail "EXAMPLES shows other runs of parallel: $(cat "$work/commands")"
  mkdir "$work/bin" && ln -s "$build/odd-cell" "$work/bin/odd-cell"
  cat > "$work/ssh" << 'EOF'
#!/bin/sh
# ssh [OPTION...] HOST [--] COMMAND...: runs COMMAND here, as ssh would on HOST, whose sshd sets
# SHELL to the account's login shell (parallel's worker runs the command with it).
while [ "${1#-}" != "$1" ]; do shift; done
shift
[ "$1" != -- ] || shift
SHELL=$(getent passwd "$(id -u)" | cut -d: -f7) && export SHELL
exec sh -c "$*"
EOF
  chmod +x "$work/ssh"
  # Pairs of sizes 262, 100, 26, 5 and 3 in turn, an empty line between two.
  awk 'function square(n, stray, correct,   r, c, i, line) {
      print n
      for (r = 0; r < n; r++) {
        line = ""
        for (c = 0; c < n; c++) { i = r * n + c; line = line (i == stray ? "S" : i > stray && i < stray + n ? correct : "M") }
        print line
      }
    }
    BEGIN {
      split("262 3 100 26 5", sizes, " ")
      for (p = 0; p < 60; p++) {
        if (p > 0) print ""
        n = sizes[p % 5 + 1]; square(n, (p * 7919) % (n * n - n), "C")
        n = sizes[(p + 2) % 5 + 1]; square(n, (p * 104729) % (n * n - n), "K")
      }
    }' > "$work/puzzles.txt"
  # SHELL unset, as CI runs the tests: the local run finds its shell by itself.
  run_example() {
    (cd "$work" && PATH="$work/bin:$PATH" HOME=$work TMPDIR=$work PARALLEL_SSH=$work/ssh \
      env -u SHELL sh -c "$1") 2> /dev/null
  }
  run_example "$(head -n 1 "$work/commands")" > "$work/expected"
  [ "$(wc -l < "$work/expected")" -eq 120 ] || fail "the loop printed $(wc -l < "$work/expected") lines, not 120"
  while IFS= read -r command; do
    run_example "$command" | cmp -s "$work/expected" - || fail "$command printed other than the loop"
  done < <(tail -n +2 "$work/commands")
  default_split=$(sed -n "1s/ --recend '[^']*'//p" <(tail -n +2 "$work/commands"))
  [ "$(run_example "$default_split" | wc -l)" -lt 120 ] || fail "$default_split lost no answer" ;;

man-page-examples)
  # The input and output EXAMPLES shows, and the answers CAVEATS quotes for a trailing blank after
  # the example's second size and for its input with a short line, are what the program prints.
  # Each .EX block of the page as a file, SECTION-N, with the page's escapes undone.
  awk -v work="$work" '/^\.SH / { section = $2; next } /^\.EX/ { file = work "/" section "-" ++n[section]; next }
    /^\.EE/ { close(file); file = ""; next }
    file != "" { gsub(/\\-/, "-"); gsub(/\\e/, "\\"); print > file }' "$source/man/odd-cell.1.in"
  program=$build/odd-cell
  "$program" < "$work/EXAMPLES-1" | cmp -s - "$work/EXAMPLES-2" ||
    fail "the input of EXAMPLES prints $("$program" < "$work/EXAMPLES-1"), not $(cat "$work/EXAMPLES-2")"
  # The answers CAVEATS quotes, a pair a case, as .B "R C L" and .BR "R C L" lines.
  sed -n '/^\.SH CAVEATS/,/^\.SH /s/^\.BR\{0,1\} "\([0-9]* [0-9]* [A-Z?]\)".*/\1/p' "$source/man/odd-cell.1.in" \
    > "$work/quoted"
  [ "$(wc -l < "$work/quoted")" -eq 4 ] || fail "CAVEATS quotes other answers: $(cat "$work/quoted")"
  sed 's/^4$/4 /' "$work/EXAMPLES-1" > "$work/trailing-blank"
  input=$(grep -l '^[0-9]' "$work"/CAVEATS-*)
  [ "$(wc -l <<< "$input")" -eq 1 ] || fail "CAVEATS shows other than one input: $input"
  for quoted in "trailing-blank 1,2p" "${input##*/} 3,4p"; do
    read -r file lines <<< "$quoted"
    "$program" < "$work/$file" | cmp -s - <(sed -n "$lines" "$work/quoted") ||
      fail "$file prints $("$program" < "$work/$file"), not what CAVEATS quotes: $(sed -n "$lines" "$work/quoted")"
  done ;;

man-page-groff)
  warnings=$(groff -man -ww -z "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "$warnings" ;;

man-page-mandoc)
  command -v mandoc > /dev/null || skip "mandoc is not installed (apt-get install mandoc)"
  warnings=$(mandoc -Tlint -Wwarning "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "$warnings" ;;

*)
  echo "no such check: $check"; exit 2 ;;
esac
