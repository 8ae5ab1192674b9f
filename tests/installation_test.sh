#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: installation_test.sh BUILD_DIR SOURCE_DIR VERSION CHECK
# Checks what a user installs: the installed program and the man page.
set -u
build=$1 source=$2 version=$3 check=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
example=$source/examples/two-squares
man_page=$build/odd-cell.1

fail() { echo "FAIL: $*"; exit 1; }
# A check skipped for want of a tool exits with 77, which CTest reports as skipped.
skip() { echo "SKIPPED: $*"; exit 77; }

case $check in
install)
  # Under a prefix whose path holds a space, as a home folder's may; then the README's uninstall.
  prefix="$work/my prefix"
  for folder in "$prefix"{,/bin,/share,/share/man,/share/man/man1}; do
    [ -d "$folder" ] || printf '%s\n' "$folder"
  done > "$work/new-folders.txt"
  cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"
  cmp -s "$man_page" "$prefix/share/man/man1/odd-cell.1" || fail "no man page in share/man/man1"
  "$prefix/bin/odd-cell" < "$example.txt" > "$work/out" || fail "the installed program exited with $?"
  cmp "$example.expected" "$work/out" || fail "the installed program does not answer the example"
  xargs -d '\n' rm -f -- < "$build/install_manifest.txt" || fail "the README's uninstall command failed"
  tac "$work/new-folders.txt" | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty -- ||
    fail "the README's removal of the folders the install made failed"
  [ ! -e "$prefix" ] || fail "the README's uninstall left: $(find "$prefix")"
  [ -d "$work" ] || fail "the README's uninstall removed the folder that holds the prefix" ;;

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
