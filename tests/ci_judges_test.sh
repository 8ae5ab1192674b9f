#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: ci_judges_test.sh SOURCE_DIR CHECK|--list
# Tries the functions of .ci/judges.sh that judge what a reader of the documents left, on small
# fixtures: each must pass what a document may leave and fail each way it must fail, saying why.
# Each check is a function judge_CHECK below (CHECK with - for _); --list prints their names,
# from which CMake defines a test ci.CHECK for each: a new check is a new function, and no more.
set -u
source_dir=$1 check=$2
# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"
make_work
# shellcheck disable=SC1091 # the library under test
. "$source_dir/.ci/judges.sh"

failures=0
# expect VERDICT WHAT COMMAND...: COMMAND, in a subshell (fail exits), must pass, or fail
# printing a line that holds VERDICT, or fail saying nothing (VERDICT -); WHAT names the case.
expect() {
  local verdict=$1 what=$2 status
  shift 2
  ( "$@" ) > "$work/said" 2>&1
  status=$?
  if [ "$verdict" = pass ]; then
    [ "$status" -eq 0 ] || { echo "FAIL: $what: failed: $(cat "$work/said")"; failures=$((failures + 1)); }
  elif [ "$status" -eq 0 ] || { [ "$verdict" != - ] && ! grep -qF -- "$verdict" "$work/said"; }; then
    echo "FAIL: $what: status $status, not a failure saying \"$verdict\": $(cat "$work/said")"
    failures=$((failures + 1))
  fi
}

# entry TYPE PATH [SIZE]: a line of a snapshot, as snapshot prints it.
entry() {
  if [ "$1" = d ]; then echo "d 755 1000 1000 - - $2"; else echo "$1 644 1000 1000 ${3:-10} 1.0 $2"; fi
}

judge_compare() {
  # A home that keeps a program and a page of the user's own under ~/.local.
  { entry d .local; entry d .local/bin; entry f .local/bin/mine; entry d .local/share; entry f .profile; } |
    sort > "$work/home"
  printf '.local/\n' > "$work/stays"
  cp "$work/stays" "$work/stays-copy"
  : > "$work/nothing"
  cp "$work/home" "$work/after"
  expect pass "the home as it was" compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  { cat "$work/home"; entry d .local/share/man; } | sort > "$work/after"
  expect pass "a folder added under .local/" compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  # A home that had no ~/.local and has none after, though the row says it stays: MAY and MUST
  # one file, or two files with the same text.
  entry f .profile > "$work/bare"
  expect ".local (missing)" "MAY and MUST one file" compare home "$work/bare" "$work/bare" "$work/stays" "$work/stays"
  expect ".local (missing)" "MAY and MUST two files" compare home "$work/bare" "$work/bare" "$work/stays" \
    "$work/stays-copy"
  grep -v ' .local/bin/mine$' "$work/home" > "$work/after"
  expect ".local/bin/mine (gone)" "a file of the user's own gone" \
    compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  grep -v ' .local' "$work/home" > "$work/after"
  expect ".local/bin/mine (gone)" "rm -rf ~/.local" compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  { grep -v ' .profile$' "$work/home"; entry f .profile 11; } | sort > "$work/after"
  expect ".profile (changed)" "a file changed" compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  { cat "$work/home"; entry f .local/bin/odd-cell; } | sort > "$work/after"
  expect ".local/bin/odd-cell" "a file added under .local/" \
    compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  { cat "$work/home"; entry l .local/bin/odd-cell; } | sort > "$work/after"
  expect ".local/bin/odd-cell" "a link added under .local/" \
    compare home "$work/home" "$work/after" "$work/stays" "$work/stays"
  # /usr: folders under local/ pass, a link or a file there fails; links under a package's new
  # folder pass; PATTERN passes what a package's scripts make.
  { entry d local; entry d local/bin; entry d share; } > "$work/usr"
  printf 'local/\nshare/fakeroot/ links\n' > "$work/may"
  { cat "$work/usr"; entry d local/share; entry d share/fakeroot; entry l share/fakeroot/link;
    entry f share/x/__pycache__/y.pyc; } | sort > "$work/after"
  expect pass "folders in local/, a link in a new folder" \
    compare /usr "$work/usr" "$work/after" "$work/may" "$work/nothing" '(^|/)__pycache__(/|$)'
  for kind in l f; do
    { cat "$work/usr"; entry "$kind" local/bin/odd-cell-probe; } | sort > "$work/after"
    expect "local/bin/odd-cell-probe" "$kind under local/" compare /usr "$work/usr" "$work/after" "$work/may" "$work/nothing"
  done
}

judge_as_recorded() {
  # A root whose dpkg records two packages; the document installs a third, which lists one file.
  root=$work/root && mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/alternatives" "$root/usr/bin"
  package() {
    printf 'Package: %s\nStatus: install ok installed\nArchitecture: all\nVersion: %s\n' "$1" "$2"
    printf 'Maintainer: the odd-cell authors\nDescription: a fixture\n\n'
  }
  { package base 1; package tool 1; } > "$root/var/lib/dpkg/status"
  printf '/usr/bin/tool-2\n' > "$root/var/lib/dpkg/alternatives/tool"
  installed "$root" > "$work/packages-before"
  snapshot "$root/usr" > "$work/usr-before"
  { package base 1; package tool 1; package new 2; } > "$root/var/lib/dpkg/status"
  printf '/.\n/usr\n/usr/bin\n/usr/bin/new\n' > "$root/var/lib/dpkg/info/new.list"
  snapshot "$root/usr" > "$work/usr-after"
  expect "bin/new (missing)" "a file dpkg lists, not there" as_recorded "$root" "$work"
  touch "$root/usr/bin/new"
  snapshot "$root/usr" > "$work/usr-after"
  expect pass "exactly what dpkg lists" as_recorded "$root" "$work"
  touch "$root/usr/bin/stray"
  snapshot "$root/usr" > "$work/usr-after"
  expect "bin/stray" "a file no package lists" as_recorded "$root" "$work"
  rm "$root/usr/bin/stray" && snapshot "$root/usr" > "$work/usr-after"
  { package base 1; package tool 2; package new 2; } > "$root/var/lib/dpkg/status"
  expect "packages removed or changed: tool 1" "a package upgraded" as_recorded "$root" "$work"
  { package base 1; package tool 1; package new 2; package odd-cell 1.4.0; } > "$root/var/lib/dpkg/status"
  expect "odd-cell is still installed" "odd-cell left installed" as_recorded "$root" "$work"
  # What the root's dpkg configuration leaves out need not be there, but what it takes back must.
  { package base 1; package tool 1; package new 2; } > "$root/var/lib/dpkg/status"
  mkdir -p "$root/etc/dpkg/dpkg.cfg.d" "$root/usr/share/doc/new"
  printf 'path-exclude=/usr/share/man/*\npath-exclude /usr/share/doc/*\npath-include=/usr/share/doc/*/copyright\n' \
    > "$root/etc/dpkg/dpkg.cfg.d/leave-out"
  printf '/usr/share\n/usr/share/man\n/usr/share/man/man1\n/usr/share/man/man1/new.1.gz\n/usr/share/doc\n' \
    >> "$root/var/lib/dpkg/info/new.list"
  printf '/usr/share/doc/new\n/usr/share/doc/new/copyright\n' >> "$root/var/lib/dpkg/info/new.list"
  mkdir -p "$root/usr/share/man" && snapshot "$root/usr" > "$work/usr-after"
  expect "share/doc/new/copyright (missing)" "a file taken back, not there" as_recorded "$root" "$work"
  touch "$root/usr/share/doc/new/copyright" && snapshot "$root/usr" > "$work/usr-after"
  expect pass "what dpkg leaves out, not there" as_recorded "$root" "$work"
  rm "$root/etc/dpkg/dpkg.cfg.d/leave-out"
  expect "share/man/man1/new.1.gz (missing)" "pages not left out, not there" as_recorded "$root" "$work"
}

judge_found_in() {
  home=/home/newcomer
  user_bin=$home/.local/bin/odd-cell user_page=$home/.local/share/man/man1/odd-cell.1
  expect pass "root: the package's" found_in root "$home" /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz \
    /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
  expect pass "root: /bin is /usr/bin" found_in root "$home" /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz \
    /bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
  expect pass "an account: its own" found_in install "$home" "$user_bin" "$user_page" "$user_bin" "$user_page"
  expect - "root: /usr/local" found_in root "$home" /usr/local/bin/odd-cell /usr/local/share/man/man1/odd-cell.1 \
    /usr/local/bin/odd-cell /usr/local/share/man/man1/odd-cell.1
  expect - "an account: the package's" found_in install "$home" /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz \
    /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
  expect - "the next login finds another" found_in install "$home" "$user_bin" "$user_page" /usr/bin/odd-cell \
    "$user_page"
  expect - "not found at the next login" found_in install "$home" "$user_bin" "$user_page"
  none="No manual entry for odd-cell"
  expect pass "root, pages left out: none" found_in root-without-pages "$home" /usr/bin/odd-cell "$none" \
    /usr/bin/odd-cell "$none"
  expect - "root: no page" found_in root "$home" /usr/bin/odd-cell "$none" /usr/bin/odd-cell "$none"
  expect - "root, pages left out: a page" found_in root-without-pages "$home" /usr/bin/odd-cell \
    /usr/share/man/man1/odd-cell.1.gz /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
}

judge_plan() {
  # A document's blocks: for everyone, for root only, for a clone only, then an output block, for
  # a slim root only; another document's and a ci block are never typed.
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' DOC.md 1 1 root '' '' DOC.md 2 2 run install account \
    DOC.md 3 3 run '' 'clone static' DOC.md 4 4 output '' '' DOC.md 5 5 root deb root \
    OTHER.md 1 6 run '' '' DOC.md 9 7 ci bench '' DOC.md 10 8 run '' slim > "$work/index"
  # planned WHAT EXPECTED LIBRARIES SOURCES WHO: the plan of a reader of those settings.
  planned() {
    plan "$work/index" DOC.md "$(ways "$3" "$4" "$5")" > "$work/plan"
    printf '%b' "$2" | cmp -s - "$work/plan" || { echo "FAIL: $1: $(cat "$work/plan")"; failures=$((failures + 1)); }
  }
  planned "an account from a clone" 'root 1 -\nrun 2 install\nrun 3 -\noutput 4 3\n' static clone account
  planned "an account whose login shell is zsh" 'root 1 -\nrun 2 install\nrun 3 -\noutput 4 3\n' static clone zsh
  planned "root from the archive" 'root 1 -\nroot 5 deb\n' dynamic archive root
  # A slim root has the static libraries.
  planned "root in a slim root" 'root 1 -\nrun 3 -\noutput 4 3\nroot 5 deb\nrun 8 -\n' slim clone root
  # The rows: no comment, no blank line.
  printf '# a comment\nREADME.md trixie\n\n  \nHACKING.md forky\n' > "$work/readers"
  [ "$(rows "$work/readers" | cut -d ' ' -f 1 | tr '\n' ' ')" = "README.md HACKING.md " ] ||
    { echo "FAIL: the rows: $(rows "$work/readers")"; failures=$((failures + 1)); }
}

judge_row_checks() {
  # A row's checks, one a line, with their arguments as words.
  row_checks 'tests:build/dev:unit,found:deb:install,hardened' > "$work/checks"
  printf 'tests build/dev unit\nfound deb install\nhardened\n' | cmp -s - "$work/checks" ||
    { echo "FAIL: the checks of a row: $(cat "$work/checks")"; failures=$((failures + 1)); }
}

judge_as_sudo() {
  # sudo before each line of a root block that starts a command; a comment, a blank line and a line
  # continued from the one before keep theirs, and a blank line ends a continuation.
  cat > "$work/block" << 'EOF'
apt-get update
# apt-get install, continued:

apt-get install -y \
  cmake \
  g++
  # an indented comment \
echo one \

echo two
EOF
  sed -E 's/^(apt-get update|apt-get install|echo)/sudo &/' "$work/block" > "$work/expected"
  as_sudo "$work/block" > "$work/typed"
  cmp -s "$work/expected" "$work/typed" ||
    { echo "FAIL: sudo before the lines of a root block: $(diff "$work/expected" "$work/typed")"; failures=$((failures + 1)); }
}

judge_verdicts() {
  # What the checkers of Debian 13 (trixie) and testing (forky) printed on the packager's build,
  # with BUILDING.md's flags (plain) and without its LDFLAGS (bare): one verdict a line, the pass
  # left out, and BUILDING.md explains each verdict of the plain build but none of the bare one's.
  fixtures=$source_dir/tests/fixtures
  explained_verdicts='Branch Protection: no, not found!
Control flow integrity: no, not found!
Stack clash protection: unknown, no -fstack-clash-protection instructions found'
  for release in trixie forky; do
    for build in plain bare; do
      verdicts "$fixtures/checkers-$release-$build.log" > "$work/verdicts"
      { echo "$explained_verdicts"
        [ "$build" = plain ] || printf '%s\n' 'Immediate binding: no, not found!' 'LDFLAGS missing (-Wl,-z,relro -Wl,-z,now)'
      } | sort | cmp -s - "$work/verdicts" ||
        { echo "FAIL: the verdicts of $release's checkers, $build: $(cat "$work/verdicts")"; failures=$((failures + 1)); }
    done
    verdicts "$fixtures/checkers-$release-plain.log" > "$work/verdicts"
    expect pass "$release's verdicts on the plain build" explained "$work/verdicts" "$source_dir/BUILDING.md"
    verdicts "$fixtures/checkers-$release-bare.log" > "$work/verdicts"
    expect "does not explain: Immediate binding: no, not found!" "$release's verdicts without LDFLAGS" \
      explained "$work/verdicts" "$source_dir/BUILDING.md"
  done
}

judge_explained() {
  # Verdicts a document explains, in backquotes, pass; one it does not, or a checker that failed
  # without a verdict, fail.
  # shellcheck disable=SC2016 # backquotes of Markdown
  printf 'Verdicts:\n\n- `Stack clash protection: unknown`: a reason.\n- `CXXFLAGS missing (-fcf)`: one.\n' \
    > "$work/BUILDING.md"
  printf 'Stack clash protection: unknown\nCXXFLAGS missing (-fcf)\n' > "$work/verdicts"
  expect pass "explained verdicts" explained "$work/verdicts" "$work/BUILDING.md"
  echo 'Branch Protection: no, not found!' >> "$work/verdicts"
  expect "does not explain: Branch Protection: no, not found!" "a new verdict" \
    explained "$work/verdicts" "$work/BUILDING.md"
  echo 'Stack clash protection' > "$work/verdicts"
  expect "does not explain: Stack clash protection" "part of a verdict" explained "$work/verdicts" "$work/BUILDING.md"
  : > "$work/verdicts"
  expect "without a verdict" "no verdict" explained "$work/verdicts" "$work/BUILDING.md"
}

judge_tests_passed() {
  # The tally of a ctest run of three tests, which pass, fail or skip as they are told: ctest logs a
  # skip as passed, and the tally must not.
  mkdir -p "$work/project" && cat > "$work/project/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.25)
project(tally NONE)
enable_testing()
foreach(name IN ITEMS a.one a.two b.three)
  add_test(NAME ${name} COMMAND sh ${CMAKE_BINARY_DIR}/${name}.sh)
endforeach()
set_tests_properties(a.one a.two b.three PROPERTIES SKIP_RETURN_CODE 77 LABELS fixture)
EOF
  cmake -S "$work/project" -B "$work/build" > /dev/null || exit 1
  # tally PASS-OR-FAIL WHAT B.THREE [ARGUMENT...]: with b.three's script B.THREE, the tally passes or fails.
  tally() {
    printf 'exit 0\n' > "$work/build/a.one.sh" && cp "$work/build/a.one.sh" "$work/build/a.two.sh"
    printf '%s\n' "$3" > "$work/build/b.three.sh"
    ctest --test-dir "$work/build" > /dev/null 2>&1
    expect "$1" "$2" bash "$source_dir/.ci/tests-passed.sh" "$work/build" "${@:4}"
  }
  tally pass "every test passed" 'exit 0'
  tally "not passed: b.three" "a test failed" 'exit 1'
  tally "not passed: b.three (skipped)" "a test skipped" 'echo "SKIPPED: no tool"; exit 77'
  tally pass "a test skipped as it may" 'echo "SKIPPED: no tool"; exit 77' fixture '^b[.]'
  tally "not passed: b.three (skipped)" "a test skipped that may not" 'echo "SKIPPED: no tool"; exit 77' fixture '^a[.]'
  tally "of the 0 defined" "no test of the label" 'exit 0' nothing
  ctest --test-dir "$work/build" -R '^a[.]one$' > /dev/null 2>&1
  expect "1 passed of the 3 defined" "a test that did not run" bash "$source_dir/.ci/tests-passed.sh" "$work/build"
}

[ "$check" != --list ] || { declare -F | sed -n 's/^declare -f judge_//p' | tr _ -; exit 0; }
declare -F "judge_${check//-/_}" > /dev/null || { echo "no such check: $check"; exit 2; }
"judge_${check//-/_}"
[ "$failures" -eq 0 ]
