# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the shell tests: how a test fails or is skipped, and the folder it works in.
# fail MESSAGE: the test fails here. (A test that goes on after a failed check, to report them all,
# defines a fail of its own that counts them.)
fail() { echo "FAIL: $*"; exit 1; }
# skip REASON: the test is skipped, status 77 for ctest; CI's tally counts it as not passed.
skip() { echo "SKIPPED: $*"; exit 77; }
# make_work [FOLDER]: work, a new folder in FOLDER or in TMPDIR, removed when the test exits.
# shellcheck disable=SC2120 # FOLDER may be left out
make_work() {
  work=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/odd-cell-test.XXXXXX") || exit 1
  trap 'rm -rf "$work"' EXIT
}
