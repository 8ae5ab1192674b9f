#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/docs.sh script SUITE | run SUITE | block DOCUMENT NAME | extract FOLDER
# The blocks of the documents, as HACKING.md says: the ci blocks of SUITE as one script, or run and
# proved by what they print; the block NAME of DOCUMENT; or all of them, indexed, in FOLDER.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck disable=SC1091 # the rows of the readers, and the plan of the blocks each types
. "$here/judges.sh"

# extract FOLDER: the blocks of the documents of these sources, into FOLDER.
extract() {
  command -v cmark > /dev/null || fail "needs cmark (apt-get install cmark)" && mkdir -p "$1"
  (cd "$here/.." && find . \( -path ./build -o -path ./stage -o -path ./.git \) -prune -o \
    \( -name '*.md' -o -name '*.markdown' \) -printf '%P\n' | sort | while IFS= read -r document; do
    echo "<markdown-file $document>" && cmark --to xml --sourcepos "$document"
  done | awk -v out="$1" -f "$here/docs-blocks.awk") ||
    fail "the documents have blocks that are not marked, or marks that are wrong"
  # Each block to type is typed by a reader of its document whose settings its ways allow.
  rows "$here/readers" | while read -r document _ libraries sources who _; do
    plan "$1/index" "$document" "$(ways "$libraries" "$sources" "$who")"
  done | awk '$1 != "output" { print $2 }' > "$1/typed"
  awk -F '\t' 'FILENAME == ARGV[1] { typed[$0] = 1; next } $4 ~ /^(run|root)$/ && !($3 in typed) {
      print $1 ":" $2 ": a block that no reader in .ci/readers types"; bad = 1 }
    END { exit bad }' "$1/typed" "$1/index" >&2 ||
    fail "the documents have blocks that no reader types"
  # Each suite a ci block names is one that .ci/run says runs blocks.
  for suite in $(awk -F '\t' '$4 == "ci" { print $5 }' "$1/index" | tr ' ' '\n' | sort -u); do
    [[ " $(bash "$here/run" --block-suites) " == *" $suite "* ]] ||
      fail "a ci block names $suite, which no suite of .ci/run is"
  done
}

# proves SUITE LOG: fails unless what SUITE printed, LOG, holds the bench's figures, or the fuzzer's
# runs and its report of the wrong cell planted in its model.
proves() {
  local n && case $1 in
  bench)
    for n in 3 26 262; do
      range='[0-9.]+\[[0-9.]+-[0-9.]+\]'
      grep -Eq "^2x$n +[0-9]+ .*(\| *($range +){2}$range *)(\| *([0-9]+ +){2}[0-9]+ *){2}$" "$2" ||
        fail "the bench printed no whole line of figures for its input of two cases of size $n"
    done
    [ "$(grep -Ec '^  (release|packaged) +[0-9]+$' "$2")" -eq 2 ] ||
      fail "the bench printed no pairs per second of the loop"
    [ "$(grep -Ec "^2x(3|262) +(\\| $range +){2}\\| +[0-9]+ +[0-9]+$" "$2")" -eq 2 ] ||
      fail "the bench printed no figures of a run from a pipe" ;;
  fuzz)
    awk '/^fuzzing inputs of up to / { phase = $6 }
      /^stat::number_of_executed_units: [1-9]/ && phase { ran[phase] = 1 }
      END { exit !(4096 in ran && 140000 in ran) }' "$2" ||
      fail "the fuzzer ran nothing in one of its phases"
    grep -qx "the fuzzer reported the wrong cell planted in its model" "$2" ||
      fail "the fuzzer was not shown to report a wrong cell planted in its model" ;;
  esac
}

case ${1:-} in
run)
  script=$(bash "$0" script "${2:-}") && printf '%s\n' "$script" | sed 's/^/+ /'
  log=$(mktemp) && trap 'rm -f "$log"' EXIT
  bash -euo pipefail -c "$script" 2>&1 | tee "$log"
  proves "$2" "$log" ;;
script | block | extract)
  blocks=$(mktemp -d) && trap 'rm -rf "$blocks"' EXIT
  extract "$blocks"
  [ "$1" != extract ] ||
    { mkdir -p "${2:?usage: $0 extract FOLDER}" && cp -a "$blocks/." "$2" && exit; }
  numbers=$(awk -F '\t' -v kind="$1" -v a="$2" -v b="${3:-}" '
    kind == "script" && $4 == "ci" && index(" " $5 " ", " " a " ") { print $3 }
    kind == "block" && $1 == a && $4 ~ /^(run|root)$/ && $5 == b { print $3 }' "$blocks/index")
  [ -n "$numbers" ] || fail "no block is marked for ${*:2}"
  for number in $numbers; do cat "$blocks/$number"; done ;;
*) echo "usage: $0 script|run SUITE | block DOCUMENT NAME | extract FOLDER" >&2; exit 2 ;;
esac
