#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/docs.sh script SUITE        prints, as one script, the blocks marked "ci ... SUITE ..."
#        .ci/docs.sh run SUITE           runs that script, under set -euo pipefail
#        .ci/docs.sh block DOCUMENT NAME  prints the block named NAME in DOCUMENT
#        .ci/docs.sh ran LOG              fails unless LOG names every suite that a ci block names
#        .ci/docs.sh extract FOLDER       the blocks of the documents into FOLDER (needs cmark)
#        .ci/docs.sh type SOURCES READER  (as root, in a fresh Debian root, the blocks extracted
#                                         into /var/tmp/odd-cell-docs/blocks) types the documents
# The documents are the Markdown files of the sources, their blocks marked as HACKING.md says.
# With ODD_CELL_CI_RAN set, script and run add the suite's name to that file.  "type" types, for
# the reader "user", README.md as root from a clone, then as a new account from a release's
# source archive, then as that account, from a clone, every other document with run or root
# blocks; for "packager", BUILDING.md as the account from a clone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

# extract FOLDER: the blocks of the documents of these sources, into FOLDER.
extract() {
  local documents document
  command -v cmark > /dev/null || fail "needs cmark, a CommonMark parser (apt-get install cmark)"
  mkdir -p "$1"
  # README.md last: its test command, after the others a suite runs, leaves the suite's tally.
  mapfile -t documents < <(cd "$here/.." && find . \( -path ./build -o -path ./stage -o -path ./.git \) -prune -o \
    -name '*.md' ! -path ./README.md -printf '%P\n' | sort)
  (cd "$here/.." && for document in "${documents[@]}" README.md; do
    echo "<markdown-file $document>"
    cmark --to xml --sourcepos "$document"
  done | awk -v out="$1" -f "$here/docs-blocks.awk") ||
    fail "the documents have blocks that are not marked, or marks that are wrong"
}

case ${1:-} in
run)
  script=$(bash "$0" script "${2:-}")
  printf '%s\n' "$script" | sed 's/^/+ /'
  exec bash -euo pipefail -c "$script" ;;
script | block | ran | extract)
  blocks=$(mktemp -d)
  trap 'rm -rf "$blocks"' EXIT
  extract "$blocks"
  case $1 in
  extract)
    mkdir -p "${2:?usage: $0 extract FOLDER}" && cp -a "$blocks/." "$2"
    # Each block's checks in docs-checks.sh find the block they are named after.
    sed -n 's/^\(before\|after\)_\([a-z_]*\)() .*/\2/p' "$here/docs-checks.sh" | while read -r hook; do
      awk -F '\t' -v name="$hook" '$4 ~ /^(run|root)$/ { gsub(/-/, "_", $5); if ($5 == name) found = 1 } END { exit !found }' \
        "$blocks/index" || fail "docs-checks.sh checks a block named ${hook//_/-}, and no document has one"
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
[ -f "$work/blocks/index" ] || fail "no blocks in $work/blocks: extract them there first"
chmod -R a+rX "$work"

# The sources as a person has them: a clone of a repository, or a release's source archive.
git init -q "$work/repository"
cp -a "$sources/." "$work/repository/"
git -C "$work/repository" add -A
git -C "$work/repository" -c user.name="the odd-cell authors" -c user.email=odd-cell@odd-cell.invalid \
  commit -q -m "the sources under test"
useradd -m -s /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" > "/etc/sudoers.d/$user"

# type_document DOCUMENT ACCOUNT WAY: types the blocks of DOCUMENT as ACCOUNT, in one new login
# shell that starts in the account's home, where the sources are there by WAY, clone or archive.
type_document() {
  local session=$work/session.${1//\//-}.$2 home sources
  home=$(getent passwd "$2" | cut -d: -f6)
  if [ "$3" = clone ]; then
    sources=$home/odd-cell
    [ -d "$sources" ] || git clone -q "$work/repository" "$sources"
  else
    sources=$home/odd-cell-$version
    git -C "$work/repository" archive --format=tar.gz --prefix="odd-cell-$version/" -o "$sources.tar.gz" HEAD
  fi
  chown -R "$2:" "$home"
  {
    printf 'set -euo pipefail\ndocs_sources=%q docs_session=%q docs_version=%q\n. %q\n' "$sources" "$session" "$version" "$here/docs-checks.sh"
    awk -F '\t' -v doc="$1" -v blocks="$work/blocks" -v way="$3" '
      $1 != doc || $4 !~ /^(run|root|output)$/ { next }
      $4 != "output" { skipped = ($5 ~ /^from-/ && $5 != "from-" way) }
      !skipped {
        printf "docs_%s %s:%s %s/%s %s\n", ($4 == "output" ? "expect" : "block"), $1, $2, blocks, $3, ($4 == "output" ? "" : $4 " " $5)
      }' "$work/blocks/index"
    echo 'docs_end'
  } > "$session"
  : > "$session.at" && : > "$session.end" && chown "$2:" "$session.at" "$session.end"
  printf '\n=== %s types %s, from the %s\n' "$2" "$1" "${3/archive/source archive}"
  (cd "$home" && setpriv --reuid="$2" --regid="$2" --init-groups \
    env -i HOME="$home" USER="$2" LOGNAME="$2" SHELL=/bin/bash LANG=C.UTF-8 bash -l "$session" < /dev/null) ||
    fail "$2 could not type $1 as it stands"
  [ "$(cat "$session.end")" = end ] || fail "$2's shell ended before the end of $1, in the block at $(cat "$session.at")"
  echo "$1" >> "$work/typed"
}

case $reader in
user)
  type_document README.md root clone
  type_document README.md "$user" archive
  for document in $(awk -F '\t' '$4 ~ /^(run|root)$/ && $1 !~ /^(README|BUILDING)\.md$/ { print $1 }' "$work/blocks/index" | uniq); do
    type_document "$document" "$user" clone
  done ;;
packager) type_document BUILDING.md "$user" clone ;;
*) fail "no reader $reader: user or packager" ;;
esac
printf '\n%s\n' "the $reader's documents were typed to their end as they stand"
