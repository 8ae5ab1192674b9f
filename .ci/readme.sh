#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/readme.sh SOURCES   (as root, in a fresh Debian root that has git, man-db and passwd)
# Runs the README's commands as a person would type them, taken from README.md in SOURCES (the
# files git tracks), never from a copy: first as root, then as an account made with useradd -m,
# each in a clone of the sources in a home of its own.  Around each command it checks what the
# README says: the answer printed, odd-cell and its man page found by name in a new login shell
# where the README says so and not found where it does not, and after each uninstall nothing
# left that the install made and nothing else changed, with the folders that were there before
# keeping their mode, and their time unless the install put files in them.
# Every block of the README must be marked (see readme-blocks.awk); a block marked "run" that no
# step here runs fails the suite, as does a block marked "file" that differs from that file.
set -uo pipefail
sources=$(cd "${1:?usage: $0 SOURCES}" && pwd)
work=/var/tmp/odd-cell-readme
user=newcomer
rm -rf "$work" && mkdir -p "$work/blocks" && chmod 755 "$work" "$work/blocks"

fail() { echo "FAIL: $*"; exit 1; }
step() { echo; echo "=== $*"; }

awk -v out="$work/blocks" -f "$sources/.ci/readme-blocks.awk" "$sources/README.md" ||
  fail "README.md has blocks that are not marked, or marks that are wrong"
chmod 644 "$work/blocks"/*
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' "$sources/CMakeLists.txt")
expected=$sources/examples/two-squares.expected

# home_of ACCOUNT: the account's home folder.
home_of() { getent passwd "$1" | cut -d: -f6; }

# block KIND ARGUMENT: the file that holds the README's block marked so; a block marked "run"
# is counted as run.
block() {
  local number
  number=$(awk -F '\t' -v kind="$1" -v argument="$2" '$3 == kind && $4 == argument { print $1 }' "$work/blocks/index")
  [ -n "$number" ] || fail "README.md has no block marked \"$1 $2\""
  [ "$1" != run ] || echo "$2" >> "$work/ran"
  echo "$work/blocks/$number"
}

# as ACCOUNT COMMAND: runs the bash COMMAND as ACCOUNT (root or $user) in a new login shell, with
# the environment a login gives, in the account's clone of the sources.  Exits as the command
# does; its own commands stop at the first that fails.
as() {
  local account=$1 home command
  home=$(home_of "$account")
  command="set -e; cd $(printf %q "$home/odd-cell"); $2"
  if [ "$account" = root ]; then
    env -i HOME="$home" USER=root LOGNAME=root SHELL=/bin/bash bash -l -c "$command"
  else
    setpriv --reuid="$account" --regid="$account" --init-groups \
      env -i HOME="$home" USER="$account" LOGNAME="$account" SHELL=/bin/bash bash -l -c "$command"
  fi
}

# run ACCOUNT NAME [COMMAND]: runs the README's block NAME as ACCOUNT, after the block named in
# $first if it is set, then COMMAND, all in one shell; its standard output and error are kept in
# $work/NAME.ACCOUNT.out and .err and shown.
run() {
  local account=$1 name=$2 after=${3:-} file first_file=""
  file=$(block run "$name") || exit 1
  if [ -n "${first:-}" ]; then first_file=$(block run "$first") || exit 1; fi
  echo "--- $account: ${first:+$first, then }$name"
  sed 's/^/    /' "$file"
  as "$account" "${first_file:+. $first_file; }. $file${after:+; $after}" > "$work/$name.$account.out" 2> "$work/$name.$account.err"
  local status=$?
  cat "$work/$name.$account.out" "$work/$name.$account.err" | tail -n 15
  [ "$status" -eq 0 ] || fail "$account: the README's \"$name\" block failed with status $status"
}

# expect_login_shell_finds ACCOUNT PROGRAM MAN_PAGE: fails unless a new login shell of ACCOUNT
# finds PROGRAM and MAN_PAGE by name (nothing, where they are empty).
expect_login_shell_finds() {
  local found
  # shellcheck disable=SC2016 # expanded by the login shell
  found=$(setpriv --reuid="$1" --regid="$1" --init-groups env -i HOME="$(home_of "$1")" \
    bash -lc 'printf "%s|%s" "$(command -v odd-cell)" "$(man -w odd-cell 2> /dev/null)"')
  [ "$found" = "$2|$3" ] || fail "$1: a new login shell finds \"$found\" for odd-cell|its man page, not \"$2|$3\""
}

# snapshot FOLDER: each path under FOLDER, but the clone of the sources, with its type, mode,
# owner and time.
snapshot() {
  find "$1" -path "$1/odd-cell" -prune -o -printf '%y %m %u %T@ %P\n' | sort -k 5
}
# compare BEFORE AFTER [new-allowed]: fails unless every path of BEFORE is in AFTER with the same
# type, mode and owner, and the same time.  A folder's time may move on: after an install, only
# where a new path is right under it; after an uninstall, where the install put one.  Unless new
# paths are allowed, AFTER has no path that BEFORE lacks.
compare() {
  local differences
  differences=$(awk -v new_allowed="${3:-}" '
    FNR == NR { before[$5] = $0; next }
    { after[$5] = $0 }
    !($5 in before) {
      parent = $5
      if (!sub(/\/[^\/]*$/, "", parent)) parent = ""
      filled[parent] = 1
    }
    END {
      for (path in after) {
        if (!(path in before)) { if (!new_allowed) print "left: " after[path]; continue }
        split(before[path], old, " ")
        split(after[path], new, " ")
        if (old[1] != new[1] || old[2] != new[2] || old[3] != new[3]) print "changed: " before[path] " -> " after[path]
        else if (old[4] != new[4] && !(new[1] == "d" && new[4] > old[4] && (!new_allowed || path in filled)))
          print "time changed: " before[path] " -> " after[path]
      }
      for (path in before) if (!(path in after)) print "gone: " before[path]
    }' "$1" "$2")
  [ -z "$differences" ] || fail "$(printf '%s\n' "$differences")"
}

# answers ACCOUNT PROGRAM: fails unless PROGRAM, run by ACCOUNT, answers the example.
answers() {
  as "$1" "$2 < examples/two-squares.txt" > "$work/answer" || fail "$1: $2 exited with $?"
  cmp -s "$expected" "$work/answer" || fail "$1: $2 answered $(od -c "$work/answer" | head -n 3)"
}

# puzzles ACCOUNT: writes puzzles.txt (3 pairs, a pair with a bad size, 2 pairs) and
# puzzles-good.txt (5 pairs) in the account's clone; the answers of the first three are in
# $work/three-answers, and the byte where the bad pair starts in $work/bad-pair-start.
puzzles() {
  local folder pair
  folder=$(home_of "$1")/odd-cell
  pair=$(cat "$sources/examples/two-squares.txt")
  printf '%s\n\n%s\n%s\n' "$pair" "$pair" "$pair" > "$folder/puzzles.txt"
  stat -c %s "$folder/puzzles.txt" > "$work/bad-pair-start"
  printf '2\nAB\nBA\n%s\n\n%s\n' "$pair" "$pair" >> "$folder/puzzles.txt"
  printf '%s\n%s\n\n%s\n%s\n%s\n\n' "$pair" "$pair" "$pair" "$pair" "$pair" > "$folder/puzzles-good.txt"
  cat "$expected" "$expected" "$expected" > "$work/three-answers"
  chown "$1:" "$folder/puzzles.txt" "$folder/puzzles-good.txt"
}

# The blocks that show files of the sources, or what the program prints.
step "blocks that show files and output"
while IFS=$'\t' read -r number line kind argument; do
  case $kind in
  file)
    cmp -s "$work/blocks/$number" "$sources/$argument" ||
      fail "README.md:$line: the block is not $argument: $(diff "$work/blocks/$number" "$sources/$argument")" ;;
  not-run) echo "README.md:$line: not run: $argument" ;;
  esac
done < "$work/blocks/index"

# The sources as a person has them: a clone of the repository, in each account's home.
git init -q "$work/repository"
cp -a "$sources/." "$work/repository/"
git -C "$work/repository" add -A
git -C "$work/repository" -c user.name="the odd-cell authors" -c user.email=odd-cell@odd-cell.invalid \
  commit -q -m "the sources under test"
useradd -m -s /bin/bash "$user" || fail "useradd -m failed"
for account in root "$user"; do
  home=$(home_of "$account")
  git clone -q "$work/repository" "$home/odd-cell"
  chown -R "$account:" "$home/odd-cell"
done

step "root: the prerequisites and the test packages, as the README installs them"
run root prerequisites
for tool in cmake ninja g++; do command -v "$tool" > /dev/null || fail "no $tool after the prerequisites"; done
run root test-packages

# begin_round ACCOUNT ROUND: before an install, a home with no ~/.local (ROUND fresh) or one whose
# ~/.local/bin and ~/.local/share are there already, mode 700, holding files of their own
# (ROUND existing).
begin_round() {
  if [ "$2" = existing ]; then
    as "$1" 'mkdir -p -m 700 ~/.local/bin ~/.local/share && touch ~/.local/bin/other ~/.local/share/other'
    echo "with .local/bin and .local/share there, mode 700"
  else
    echo "with no .local"
  fi
}

for account in root "$user"; do
  home=$(home_of "$account")

  step "$account: run it, and the dynamic build"
  run "$account" run-it
  tail -n 2 "$work/run-it.$account.out" | cmp -s "$expected" - ||
    fail "$account: \"run it\" did not end with the example's answer"
  run "$account" dynamic-build
  answers "$account" build/dynamic/odd-cell
  as "$account" 'build/release/odd-cell < examples/two-squares.txt > /dev/full' 2> "$work/full-disk"
  status=$?
  [ "$status" -eq 1 ] || fail "$account: an answer to /dev/full gave status $status"
  cmp -s "$(block output full-disk)" "$work/full-disk" ||
    fail "the README shows another message for a full disk than $(cat "$work/full-disk")"

  for round in fresh existing; do
    step "$account: the install under \$HOME/.local, in a home $(begin_round "$account" "$round")"
    snapshot "$home" > "$work/before"
    expect_login_shell_finds "$account" "" ""
    run "$account" prefix-install
    snapshot "$home" > "$work/installed"
    compare "$work/before" "$work/installed" new-allowed
    if [ "$account" = root ]; then
      expect_login_shell_finds root "" ""
      # The README's advice for root's login shells: its PATH line in /root/.profile.
      cp -p /root/.profile "$work/root-profile"
      cat "$(block run path)" >> /root/.profile
      expect_login_shell_finds root "$home/.local/bin/odd-cell" "$home/.local/share/man/man1/odd-cell.1"
      cp -p "$work/root-profile" /root/.profile
    else
      expect_login_shell_finds "$account" "$home/.local/bin/odd-cell" "$home/.local/share/man/man1/odd-cell.1"
    fi
    run "$account" path "command -v odd-cell; man -w odd-cell; odd-cell < examples/two-squares.txt"
    printf '%s\n%s\n' "$home/.local/bin/odd-cell" "$home/.local/share/man/man1/odd-cell.1" | cat - "$expected" |
      cmp -s - "$work/path.$account.out" || fail "$account: with the README's PATH: $(cat "$work/path.$account.out")"

    step "$account: many pairs in one file"
    # odd-cell by name: root's login shell needs the README's PATH line, the account's does not.
    first=""
    [ "$account" != root ] || first=path
    puzzles "$account"
    run "$account" many-pairs
    cmp -s "$work/three-answers" "$work/many-pairs.$account.out" || fail "$account: the loop printed other answers"
    run "$account" many-pairs-checked
    cmp -s "$work/three-answers" "$work/many-pairs-checked.$account.out" || fail "$account: the checked loop printed other answers"
    grep -q "at byte $(cat "$work/bad-pair-start");" "$work/many-pairs-checked.$account.err" ||
      fail "$account: the checked loop did not name the bad pair at byte $(cat "$work/bad-pair-start")"
    as "$account" "mv puzzles-good.txt puzzles.txt"
    run "$account" many-pairs-checked
    [ "$(wc -l < "$work/many-pairs-checked.$account.out")" -eq 10 ] || fail "$account: the checked loop did not solve 5 pairs"
    [ ! -s "$work/many-pairs-checked.$account.err" ] || fail "$account: the checked loop saw a bad pair in a good file"
    # Neither white space nor a number: a NUL byte after the last pair.
    as "$account" 'head -n 18 puzzles.txt > puzzles-nul.txt && printf "\\0" >> puzzles-nul.txt && mv puzzles-nul.txt puzzles.txt'
    run "$account" many-pairs-checked
    grep -q "at byte $(($(stat -c %s "$home/odd-cell/puzzles.txt") - 1));" "$work/many-pairs-checked.$account.err" ||
      fail "$account: the checked loop took a NUL byte after the last pair for the end of the file"
    as "$account" "rm puzzles.txt"
    first=""

    step "$account: the uninstall"
    run "$account" prefix-uninstall
    snapshot "$home" > "$work/after"
    compare "$work/before" "$work/after"
    expect_login_shell_finds "$account" "" ""
  done
  as "$account" 'rm -r ~/.local'

  step "$account: the package preset"
  run "$account" package

  if [ "$account" = root ]; then
    step "root: the Debian package"
    snapshot /usr > "$work/usr-before"
    run root deb-install
    answers root odd-cell
    expect_login_shell_finds root /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
    expect_login_shell_finds "$user" /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
    run root deb-remove
    snapshot /usr > "$work/usr-after"
    compare "$work/usr-before" "$work/usr-after"
    expect_login_shell_finds "$user" "" ""
  fi

  for round in fresh existing; do
    step "$account: the archive under \$HOME/.local, in a home $(begin_round "$account" "$round")"
    snapshot "$home" > "$work/before"
    run "$account" archive-install
    snapshot "$home" > "$work/installed"
    compare "$work/before" "$work/installed" new-allowed
    answers "$account" "$home/.local/bin/odd-cell"
    { [ -f "$home/.local/share/man/man1/odd-cell.1" ] && [ -f "$home/.local/share/doc/odd-cell/README.md" ]; } ||
      fail "$account: the archive put no man page or README under ~/.local/share"
    if [ "$account" != root ]; then
      expect_login_shell_finds "$account" "$home/.local/bin/odd-cell" "$home/.local/share/man/man1/odd-cell.1"
    fi
    run "$account" archive-uninstall
    snapshot "$home" > "$work/after"
    compare "$work/before" "$work/after"
  done
  as "$account" 'rm -r ~/.local'

  step "$account: the source archive"
  run "$account" source-archive
  cp "$home/odd-cell-$version.tar.gz" "$work/source-archive.$account.tar.gz" ||
    fail "no odd-cell-$version.tar.gz beside the sources: the README's archive is not named after version $version"
  tar -tzf "$work/source-archive.$account.tar.gz" | grep -v '/$' | sort > "$work/archived"
  as "$account" 'git ls-files' | sed "s|^|odd-cell-$version/|" | sort > "$work/tracked"
  cmp -s "$work/tracked" "$work/archived" ||
    fail "the source archive holds other files than git tracks: $(diff "$work/tracked" "$work/archived" | head)"
done
step "the source archive: the same bytes from two clones, two accounts, at two times"
cmp "$work/source-archive.root.tar.gz" "$work/source-archive.$user.tar.gz" || fail "the two source archives differ"

step "$user: the packagers' recipe"
run "$user" packagers-recipe
home=$(home_of "$user")
for file in usr/bin/odd-cell usr/share/man/man1/odd-cell.1; do
  [ -f "$home/odd-cell/stage/$file" ] || fail "the packagers' recipe staged no $file"
done
untracked=$(as "$user" 'git status --porcelain --ignored=no')
[ -z "$untracked" ] || fail "after the README's builds, git sees files it neither tracks nor ignores: $untracked"

step "every block marked to run was run"
unrun=$(awk -F '\t' '$3 == "run" { print $4 }' "$work/blocks/index" | sort -u | comm -23 - <(sort -u "$work/ran"))
[ -z "$unrun" ] || fail "README.md marks blocks to run that no step runs: $unrun"
echo "every command block of README.md ran as the README says, or is marked with why not"
