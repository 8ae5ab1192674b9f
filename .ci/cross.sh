#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/cross.sh ARCHITECTURE   (that of a toolchain file in cmake/toolchains/)
# HACKING.md's cross build for ARCHITECTURE, in a copy whose path has a space and a quote.
set -euo pipefail
cd "$(dirname "$0")/.."
architecture=${1:-}
fail() { echo "FAIL: $*" >&2; exit 1; }
# What file(1) must say of the program, as the toolchain file says.
toolchain=cmake/toolchains/${architecture:-none}.cmake
machine=$(sed -n 's/^# file(1) says of a program built for it: //p' "$toolchain" 2> /dev/null) ||
  machine=""
[ -n "$machine" ] ||
  { echo "usage: $0 ARCHITECTURE, that of a file of cmake/toolchains/" >&2; exit 2; }
# The build runs in a copy of the files git tracks.
[ -n "$(git ls-files -- "$toolchain")" ] ||
  fail "$toolchain is not tracked by git: git add it, as the build's copy holds tracked files only"
build=build/cross/$architecture copy="$PWD/build/cross/it's the sources of $architecture"
rm -rf "$copy" && mkdir -p "$copy"

script=$(bash .ci/docs.sh script cross)
[ "$(head -n 1 <<< "$script")" = arch=arm64 ] ||
  fail "HACKING.md's cross build does not start arch=arm64"
script=$(sed "1s/.*/arch=$architecture/" <<< "$script")
git ls-files -z | tar --null -T - -cf - | tar -C "$copy" -xf -
cd "$copy" && echo "in $PWD:" && printf '%s\n' "$script" | sed 's/^/+ /'
# ctest as the block types it, a failing test's output shown, no test an error.
ctest() { command ctest "$@" --output-on-failure -j2 --no-tests=error; }
# shellcheck disable=SC1090 # HACKING.md's block
. <(printf '%s\n' "$script")

# Every unit and program test the build defines passed, whatever the block's ctest asked, but those
# of a refused call, which skip: qemu-user installs no seccomp filter.
tally=$(bash .ci/tests-passed.sh "$build" 'unit|program' '^offset[.]refused-') ||
  fail "the unit and program tests the build defines did not all run and pass: $tally"
echo "tests: $tally"
for program in tests/odd_cell_tests odd-cell; do
  description=$(file -b "$build/$program")
  echo "$architecture: $program: $description"
  [[ $description =~ $machine ]] || fail "$program is not built for $architecture"
done
# A static PIE where the C library has the start file of one (rcrt1.o), as the toolchain says.
kind=$(bash tests/static_link_kind.sh "$build") || exit 1
linked=$([ "$kind" = static-pie ] && echo "static-pie linked" || echo "statically linked")
[[ $description == *"$linked"* ]] || fail "odd-cell is not $linked"
# A machine without qemu-user builds everything, tests included, and runs nothing while building.
if [ "$architecture" = arm64 ]; then
  cmake --preset release --toolchain cmake/toolchains/arm64.cmake -B build/cross/arm64-no-emulator \
    -DBUILD_TESTING=ON -DODD_CELL_GTEST_SOURCE_DIR=/usr/src/googletest \
    -DCMAKE_CROSSCOMPILING_EMULATOR= > /dev/null
  cmake --build build/cross/arm64-no-emulator || fail "the cross build without an emulator failed"
fi
