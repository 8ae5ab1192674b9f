#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: release_program_test.sh SOURCE_DIR WORK_DIR CHECK
# build: builds the release preset, the program most users run, in WORK_DIR/release.
# hardening: that program is a static PIE, or static where the configure check found that the
#   toolchain links no static PIE, with immediate binding and read-only relocations, and answers
#   the shipped example.
set -u
source_dir=$1 work=$2 check=$3
program=$work/release/odd-cell
example=$source_dir/examples/two-squares

fail() { echo "FAIL: $*"; exit 1; }

case $check in
build)
  rm -rf "$work/release" && mkdir -p "$work"
  { cmake -S "$source_dir" --preset release -B "$work/release" && cmake --build "$work/release"; } \
    > "$work/release.log" 2>&1 || { cat "$work/release.log"; fail "the release build failed"; } ;;

hardening)
  description=$(file "$program")
  if grep -q '^ODD_CELL_LINKS_STATIC_PIE:INTERNAL=1$' "$work/release/CMakeCache.txt"; then
    grep -q 'static-pie linked' <<< "$description" || fail "not a static PIE: $description"
    readelf -h "$program" | grep -q 'Type: *DYN' || fail "not position-independent: $(readelf -h "$program" | grep Type)"
  else
    grep -q 'statically linked' <<< "$description" || fail "not static: $description"
  fi
  readelf -d "$program" | grep -q '(FLAGS) *BIND_NOW' || fail "no immediate binding (BIND_NOW)"
  readelf -lW "$program" | grep -q '^ *GNU_RELRO ' || fail "no read-only relocations (GNU_RELRO)"
  "$program" < "$example.txt" > "$work/release.out" || fail "$program exited with $?"
  cmp "$example.expected" "$work/release.out" || fail "$program does not answer the example" ;;

*)
  echo "no such check: $check"; exit 2 ;;
esac
