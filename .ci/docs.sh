#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/docs.sh script SUITE        prints, as one script, the blocks marked "ci ... SUITE ..."
#        .ci/docs.sh run SUITE           runs that script, under set -euo pipefail, and checks that
#                                        what it printed proves the suite's work
#        .ci/docs.sh block DOCUMENT NAME  prints the block named NAME in DOCUMENT
#        .ci/docs.sh ran LOG              fails unless LOG names every suite that a ci block names
#        .ci/docs.sh extract FOLDER       the blocks of the documents into FOLDER (needs cmark)
#        .ci/docs.sh type SOURCES READER  types READER's documents (by .ci/debian-13.sh docs)
# The documents are the Markdown files of the sources, their blocks marked as HACKING.md says,
# which also says who types which document.  With ODD_CELL_CI_RAN set, script and run add the
# suite's name to that file.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# extract FOLDER: the blocks of the documents of these sources, into FOLDER.
extract() {
  command -v cmark > /dev/null || fail "needs cmark, a CommonMark parser (apt-get install cmark)"
  mkdir -p "$1"
  # README.md last: its test command, after the others a suite runs, leaves the suite's tally.
  (cd "$here/.." && { find . \( -path ./build -o -path ./stage -o -path ./.git \) -prune -o \( -name '*.md' -o -name '*.markdown' \) \
    ! -path ./README.md -printf '%P\n' | sort; echo README.md; } | while IFS= read -r document; do
    echo "<markdown-file $document>"
    cmark --to xml --sourcepos "$document"
  done | awk -v out="$1" -f "$here/docs-blocks.awk") ||
    fail "the documents have blocks that are not marked, or marks that are wrong"
}

# proves SUITE LOG: fails unless LOG, what the suite printed, proves the work the suite names: the
# bench's figures for each of its inputs and for the loop, and runs in each of the fuzzer's phases.
proves() {
  local n
  case $1 in
  bench)
    for n in 3 26 262; do
      grep -Eq "^2x$n +[0-9]+ .*(\| *([0-9.]+\[[0-9.]+-[0-9.]+\] +){2}[0-9.]+\[[0-9.]+-[0-9.]+\] *)(\| *([0-9]+ +){2}[0-9]+ *){2}$" "$2" ||
        fail "the bench printed no whole line of figures for its input of two cases of size $n"
    done
    [ "$(grep -Ec '^  (release|packaged) +[0-9]+$' "$2")" -eq 2 ] || fail "the bench printed no pairs per second of the loop" ;;
  fuzz)
    awk '/^fuzzing inputs of up to / { phase = $6 } /^stat::number_of_executed_units: [1-9]/ && phase { ran[phase] = 1 }
      END { exit !(4096 in ran && 140000 in ran) }' "$2" || fail "the fuzzer reported no runs for one of its two phases" ;;
  esac
}

case ${1:-} in
run)
  script=$(bash "$0" script "${2:-}")
  printf '%s\n' "$script" | sed 's/^/+ /'
  log=$(mktemp) && trap 'rm -f "$log"' EXIT
  bash -euo pipefail -c "$script" 2>&1 | tee "$log"
  proves "$2" "$log"
  exit ;;
script | block | ran | extract)
  blocks=$(mktemp -d)
  trap 'rm -rf "$blocks"' EXIT
  extract "$blocks"
  case $1 in
  extract)
    mkdir -p "${2:?usage: $0 extract FOLDER}" && cp -a "$blocks/." "$2"
    # Each check in docs-checks.sh finds the block of the document it is named after.
    sed -n 's/^\(before\|after\)_\([a-z0-9_]*\)() .*/\2/p' "$here/docs-checks.sh" | while read -r hook; do
      awk -F '\t' -v hook="$hook" '$7 == hook { found = 1 } END { exit !found }' "$blocks/index" ||
        fail "docs-checks.sh checks a block $hook, and no document has it"
    done
    exit ;;
  ran)
    unrun=$(awk -F '\t' 'FILENAME != ARGV[2] { ran[$0] = 1; next }
      $4 == "ci" { n = split($5, suites, " "); for (i = 1; i <= n; i++) if (!(suites[i] in ran)) print $1 ":" $2 " " suites[i] }' \
      "${2:?usage: $0 ran LOG}" "$blocks/index")
    [ -z "$unrun" ] || fail "no suite of .ci/run ran these ci blocks (the document's line and suite):"$'\n'"$unrun"
    exit ;;
  script) numbers=$(awk -F '\t' -v suite="$2" '$4 == "ci" && index(" " $5 " ", " " suite " ") { print $3 }' "$blocks/index") ;;
  block) numbers=$(awk -F '\t' -v doc="$2" -v name="$3" '$1 == doc && $4 ~ /^(run|root)$/ && $5 == name { print $3 }' "$blocks/index") ;;
  esac
  [ -n "$numbers" ] || fail "no block is marked for ${*:2}"
  [ "$1" = block ] || [ -z "${ODD_CELL_CI_RAN:-}" ] || echo "$2" >> "$ODD_CELL_CI_RAN"
  for number in $numbers; do cat "$blocks/$number"; done
  exit ;;
type) sources=$(cd "${2:?usage: $0 type SOURCES READER}" && pwd) reader=${3:-} ;;
*) echo "usage: $0 script|run SUITE | block DOCUMENT NAME | ran LOG | extract FOLDER | type SOURCES READER" >&2; exit 2 ;;
esac

work=/var/tmp/odd-cell-docs
user=newcomer
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' "$sources/CMakeLists.txt")
chmod -R a+rX "$work"

# The sources as a person has them: a clone of a repository, or a release's source archive.
git init -q "$work/repository"
cp -a "$sources/." "$work/repository/"
git -C "$work/repository" add -A
git -C "$work/repository" -c user.name="the odd-cell authors" -c user.email=odd-cell@odd-cell.invalid \
  commit -q -m "Release $version: the sources under test"
useradd -m -s /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" > "/etc/sudoers.d/$user"

# type_document DOCUMENT ACCOUNT WAYS: types the blocks of DOCUMENT as ACCOUNT, in one new login
# shell that starts in the account's home, where the sources are there by the first of WAYS,
# clone or archive; blocks for a way not in WAYS are skipped.  Nothing of a document is written
# into the session's script: docs_type reads the index.
type_document() {
  local session=$work/session.${1//\//-}.$2 home sources
  home=$(getent passwd "$2" | cut -d: -f6)
  if [ "${3%% *}" = clone ]; then
    sources=$home/odd-cell
    [ -d "$sources" ] || git clone -q "$work/repository" "$sources"
  else
    sources=$home/odd-cell-$version
    git -C "$work/repository" archive --format=tar.gz --prefix="odd-cell-$version/" -o "$sources.tar.gz" HEAD
  fi
  chown -R "$2:" "$home"
  printf 'set -euo pipefail\ndocs_sources=%q docs_session=%q docs_version=%q\n. %q\ndocs_type %q %q %q\n' \
    "$sources" "$session" "$version" "$here/docs-checks.sh" "$1" "$3" "$work/blocks" > "$session"
  : > "$session.end" && chown "$2:" "$session.end"
  printf '\n=== %s types %s, from the %s, on the way %s\n' "$2" "$1" "${3%% *}" "$3"
  (cd "$home" && setpriv --reuid="$2" --regid="$2" --init-groups \
    env -i HOME="$home" USER="$2" LOGNAME="$2" SHELL=/bin/bash LANG=C.UTF-8 bash -l "$session" < /dev/null) ||
    fail "$2 could not type $1 as it stands"
  [ "$(cat "$session.end")" = end ] || fail "$2's shell ended before the end of $1, in the last block above"
  echo "$1" >> "$work/typed"
}

case $reader in
user)
  type_document README.md root "clone static"
  type_document README.md "$user" "archive static"
  for document in $(awk -F '\t' '$4 ~ /^(run|root)$/ && $1 !~ /^(README|BUILDING)\.md$/ { print $1 }' "$work/blocks/index" | uniq); do
    type_document "$document" "$user" "clone static"
  done ;;
packager)
  type_document BUILDING.md "$user" "clone static"
  type_document BUILDING.md "$user" "archive static" ;;
dynamic)
  echo "=== without the static libraries: dpkg installs no libc.a and no libstdc++.a here"
  type_document README.md "$user" "clone dynamic" ;;
*) fail "no reader $reader: user, packager or dynamic" ;;
esac
printf '\n%s\n' "the $reader's documents were typed to their end as they stand"
