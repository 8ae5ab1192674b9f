#!/bin/sh
# SPDX-License-Identifier: MIT
# Usage: run_golden.sh PROGRAM INPUT EXPECTED
# Runs PROGRAM on INPUT and fails unless it exits 0 and its stdout equals EXPECTED byte for byte.
program=$1 input=$2 expected=$3
actual=$(mktemp) || exit 1
trap 'rm -f "$actual"' EXIT
"$program" < "$input" > "$actual"
status=$?
if [ "$status" -ne 0 ]; then
  echo "exit status $status, expected 0"
  exit 1
fi
if ! cmp -s "$expected" "$actual"; then
  echo "stdout differs from $expected:"
  od -c "$actual" | head -20
  exit 1
fi
