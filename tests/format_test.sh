#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: format_test.sh SOURCE_DIR CHECK
# CHECK clang-format: fails when a C++ source file differs from what clang-format makes of it with
#   .clang-format.
# CHECK shellcheck: fails on any finding, at shellcheck's default severity, in the scripts.
set -u
source_dir=$1 check=$2
cd "$source_dir" || exit 1
# shellcheck source=tests/test_lib.sh
. "$source_dir/tests/test_lib.sh"
command -v "$check" > /dev/null || skip "$check is not installed (apt-get install $check)"

case $check in
clang-format)
  mapfile -t sources < <(find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
  clang-format --dry-run --Werror "${sources[@]}" ;;
shellcheck)
  mapfile -t scripts < <(find tests fuzz bench -name '*.sh' | sort)
  shellcheck .ci/run .ci/*.sh "${scripts[@]}" ;;
*)
  echo "no such check: $check"; exit 2 ;;
esac
