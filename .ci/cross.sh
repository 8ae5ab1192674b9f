#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/cross.sh ARCHITECTURE   (arm64, armhf, i386, ppc64el, s390x or riscv64)
# Runs HACKING.md's cross build for one of Debian's architectures, as it stands but for the
# architecture it names: the release preset with the architecture's toolchain file in
# cmake/toolchains (Debian's g++-TRIPLET), with the tests and GoogleTest built from its sources
# (/usr/src/googletest), and the unit and program tests under qemu-user; then checks how the
# release program was linked.  ctest's tally goes to build/cross/ARCHITECTURE/test-results.xml.
set -euo pipefail
cd "$(dirname "$0")/.."
architecture=${1:-}
toolchain=cmake/toolchains/$architecture.cmake
if [ -z "$architecture" ] || [ ! -f "$toolchain" ]; then
  echo "usage: $0 ARCHITECTURE, one of: arm64 armhf i386 ppc64el s390x riscv64" >&2
  exit 2
fi
build=build/cross/$architecture

script=$(bash .ci/docs.sh script cross)
[ "$(head -n 1 <<< "$script")" = arch=arm64 ] || { echo "FAIL: HACKING.md's cross build does not start with arch=arm64" >&2; exit 1; }
script=$(sed "1s/.*/arch=$architecture/" <<< "$script")
printf '%s\n' "$script" | sed 's/^/+ /'
# Every test counted in the tally, the output of a failing test shown, and a run that finds no
# test fails.
ctest() { command ctest "$@" --output-on-failure --output-junit test-results.xml -j2 --no-tests=error; }
# shellcheck disable=SC1090 # HACKING.md's block
. <(printf '%s\n' "$script")

# A static PIE where the C library has the start file of one (rcrt1.o), else a static program:
# the expectation comes from the toolchain, not from the build's own configure check.
description=$(file -b "$build/odd-cell")
echo "$architecture: $description"
kind=$(bash tests/static_link_kind.sh "$build") || exit 1
if [ "$kind" = static-pie ]; then
  grep -q 'static-pie linked' <<< "$description" || { echo "FAIL: not a static PIE" >&2; exit 1; }
else
  grep -q 'statically linked' <<< "$description" || { echo "FAIL: not static" >&2; exit 1; }
fi
