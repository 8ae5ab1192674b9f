# SPDX-License-Identifier: MIT
# Sourced by the login shell in which .ci/docs.sh types a document, with docs_sources (the top
# folder of the sources), docs_session (the session's file) and docs_version set.  docs_block
# types a block, docs_expect compares an output block with what the block above printed, docs_end
# records that the session reached its end; before_NAME and after_NAME run before and after the
# block named NAME (dashes as underscores) and check what the text around it says.
# shellcheck shell=bash disable=SC2154 # docs_sources, docs_session, docs_version: from the session
docs_state=$(mktemp -d)
docs_output=$docs_state/output
declare -A docs_block_file=()
example=$docs_sources/examples/two-squares
trap 'docs_exit $?' EXIT

fail() { echo "FAIL: ${docs_where:-the start of the session}: $*"; exit 1; }
docs_exit() { [ "$1" -eq 0 ] || { echo "FAIL: ${docs_where:-the start of the session}: status $1; its block printed:"; tail -n 30 "$docs_output"; }; }

# docs_block WHERE FILE run|root [NAME]: types the block in FILE, found at WHERE; a root block,
# when the account is not root, with sudo before each command, as a person types it.
docs_block() {
  set -euo pipefail
  docs_where=$1
  echo "$1" > "$docs_session.at"
  local docs_name=${4:-}; local docs_hook=${docs_name//-/_} docs_reached=""
  [ -z "$docs_name" ] || docs_block_file[$docs_name]=$2
  printf '\n--- %s: %s %s\n' "$1" "$3" "$docs_name"
  sed 's/^/    /' "$2"
  if declare -F "before_$docs_hook" > /dev/null; then "before_$docs_hook"; fi
  if [ "$3" = root ] && [ "$(id -u)" -ne 0 ]; then
    awk 'NF && $1 !~ /^#/ && previous !~ /\\$/ { $0 = "sudo " $0 } { print; previous = $0 }' "$2" > "$docs_state/sudo"
    set -- "$1" "$docs_state/sudo"
  fi
  # shellcheck disable=SC1090 # the block, typed into this shell, and a line after it
  . <(cat "$2"; echo docs_reached=yes) > "$docs_output" 2>&1 < /dev/null
  [ -n "$docs_reached" ] || fail "the block ended before its last line, by a return"
  tail -n 12 "$docs_output"
  ! declare -F "after_$docs_hook" > /dev/null || { "after_$docs_hook"; echo "    (checked by after_$docs_hook)"; }
}
docs_expect() { docs_where=$1; cmp -s "$2" "$docs_output" || fail "the block above printed other than this: $(diff "$2" "$docs_output")"; }
# docs_end: the sources hold no file that they neither hold nor ignore (build/, stage/).
docs_end() {
  local untracked
  if [ -d "$docs_sources/.git" ]; then
    untracked=$(git -C "$docs_sources" status --porcelain --ignored=no)
  else
    untracked=$(cd "$docs_sources" && find . \( -path ./build -o -path ./stage \) -prune -o ! -type d -printf '%P\n' | sort |
      comm -23 - <(tar -tzf "$docs_sources.tar.gz" | sed 's|^[^/]*/||' | sort))
  fi
  [ -z "$untracked" ] || fail "files that the sources neither hold nor ignore: $untracked"
  echo end > "$docs_session.end"
}
# retype NAME: types the block named NAME again.
# shellcheck disable=SC1090
retype() { . "${docs_block_file[$1]}" > "$docs_output" 2>&1 < /dev/null; }

answers() { "$1" < "$example.txt" | cmp -s "$example.expected" - || fail "$1 does not answer the example"; }
# login_finds PROGRAM MAN_PAGE: a new login shell of this account finds odd-cell and its man page
# there, or nothing where they are empty.
login_finds() {
  local found
  # shellcheck disable=SC2016 # expanded by the login shell
  found=$(env -i HOME="$HOME" bash -lc 'printf "%s|%s" "$(command -v odd-cell)" "$(man -w odd-cell 2> /dev/null)"')
  [ "$found" = "$1|$2" ] || fail "a new login shell finds \"$found\" for odd-cell|its man page, not \"$1|$2\""
}
# shows_page: man odd-cell shows the page this program's build made.
shows_page() {
  local shown made
  shown=$(MANWIDTH=80 man -P cat odd-cell 2>&1) || fail "man odd-cell: $shown"
  made=$(MANWIDTH=80 man -P cat -l "$docs_sources/build/release/odd-cell.1" 2>&1)
  [ "$shown" = "$made" ] || fail "man odd-cell shows another page: $(head -n 8 <<< "$shown")"
}

# snapshot FOLDER NAME: each path under FOLDER, with its type, mode, owner and time, but the sources.
snapshot() { find "$1" -path "$docs_sources" -prune -o -printf '%y %m %u %T@ %P\n' | sort -k 5 > "$docs_state/$2"; }
# compare BEFORE AFTER [INSTALLED]: fails unless every path of BEFORE is in AFTER with the same
# type, mode, owner and time; a folder's time may move on only where a path was added right
# under it, in AFTER or, after an uninstall, in INSTALLED.  With INSTALLED, AFTER may have no
# path that BEFORE lacks.
compare() {
  local differences
  differences=$(cd "$docs_state" && awk '
    FILENAME == ARGV[1] { before[$5] = $0; next }
    FILENAME == ARGV[2] { after[$5] = $0 }
    (ARGC == 3 || FILENAME == ARGV[3]) && !($5 in before) {
      parent = $5
      added[sub(/\/[^\/]*$/, "", parent) ? parent : ""] = 1
    }
    END {
      for (path in after) {
        if (!(path in before)) { if (ARGC == 4) print "left: " after[path]; continue }
        split(before[path], old, " ")
        split(after[path], new, " ")
        if (old[1] != new[1] || old[2] != new[2] || old[3] != new[3]) print "changed: " before[path] " -> " after[path]
        else if (old[4] != new[4] && !(new[1] == "d" && path in added)) print "time changed: " before[path] " -> " after[path]
      }
      for (path in before) if (!(path in after)) print "gone: " before[path]
    }' "$@")
  [ -z "$differences" ] || fail "$differences"
}
# installed_home: the home now against the one before the install.
installed_home() { snapshot ~ installed; compare before installed; }
uninstalled() { snapshot "$1" after; compare before after installed; login_finds "" ""; }
# again_with_local_there INSTALL UNINSTALL: types the two blocks again, with ~/.local/bin and
# ~/.local/share there before, mode 700, holding files of their own.
again_with_local_there() {
  echo "--- again, with ~/.local/bin and ~/.local/share there, mode 700"
  # shellcheck disable=SC2174 # ~/.local is made as any folder is; the two under it with mode 700
  mkdir -p -m 700 ~/.local/bin ~/.local/share
  touch ~/.local/bin/other ~/.local/share/other
  snapshot ~ before
  retype "$1"
  installed_home
  retype "$2"
  uninstalled ~
  rm -r ~/.local
}

# README.md
after_prerequisites() {
  for tool in cmake ninja g++ dpkg-buildflags file; do command -v "$tool" > /dev/null || fail "no $tool"; done
}
after_dynamic_build() {
  [[ $(readelf -l build/dynamic/odd-cell) == *INTERP* ]] || fail "build/dynamic/odd-cell is not dynamically linked"
  answers build/dynamic/odd-cell
}
before_deb_install() { snapshot /usr before; }
after_deb_install() {
  snapshot /usr installed
  hash -r
  [ "$(command -v odd-cell)" = /usr/bin/odd-cell ] || fail "odd-cell is not /usr/bin/odd-cell"
  answers odd-cell
  shows_page
  login_finds /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
}
after_deb_remove() { hash -r; uninstalled /usr; }
before_archive_install() { snapshot ~ before; login_finds "" ""; }
after_archive_install() {
  installed_home
  answers ~/.local/bin/odd-cell
  if [ "$(id -u)" -eq 0 ]; then login_finds "" ""; else login_finds ~/.local/bin/odd-cell ~/.local/share/man/man1/odd-cell.1; fi
}
after_path() {
  [ "$(command -v odd-cell)" = "$HOME/.local/bin/odd-cell" ] || fail "odd-cell is not found in ~/.local/bin"
  shows_page
}
# shellcheck disable=SC2024 # the copy is the account's
before_root_profile() { sudo cat /root/.profile > "$docs_state/profile"; }
# The line the text gives is added to /root/.profile, and nothing else changes there; root's
# home is then compared with that profile.
after_root_profile() {
  # shellcheck disable=SC2016 # the line as the text gives it
  sudo cat /root/.profile | cmp -s - <(cat "$docs_state/profile"; echo 'export PATH="$HOME/.local/bin:$PATH"') ||
    fail "/root/.profile changed other than by the line the text gives"
  [ "$(id -u)" -ne 0 ] || sed -i "s|^.* \.profile\$|$(find ~/.profile -printf '%y %m %u %T@ .profile')|" "$docs_state/before"
  login_finds ~/.local/bin/odd-cell ~/.local/share/man/man1/odd-cell.1
}
after_archive_uninstall() { uninstalled ~; again_with_local_there archive-install archive-uninstall; }
before_prefix_install() { snapshot ~ before; }
after_prefix_install() {
  installed_home
  answers ~/.local/bin/odd-cell
  login_finds ~/.local/bin/odd-cell ~/.local/share/man/man1/odd-cell.1
  shows_page
}
# loop_on WHAT ANSWERS BYTE: the README's loop, on $file, which holds WHAT, prints ANSWERS lines
# and names the pair at BYTE, or nothing where BYTE is empty.
loop_on() {
  local said
  # shellcheck disable=SC1091
  . "$docs_state/loop" > "$docs_state/out" 2> "$docs_state/err"
  said=$(cat "$docs_state/err")
  [[ $(wc -l < "$docs_state/out") -eq $2 && (-z $3 && -z $said || -n $3 && $said == *"at byte $3;"*) ]] ||
    fail "on $1 the loop printed $(wc -l < "$docs_state/out") lines and said \"$said\""
}
after_many_pairs() {
  local pair=$example.txt size
  size=$(stat -c %s "$pair")
  # The loop on other files: the block but its lines that make build/puzzles.txt.
  # shellcheck disable=SC2016 # the block's own text
  sed '/^file=/d; /> "$file"$/d' "${docs_block_file[many-pairs]}" > "$docs_state/loop"
  [ "$(wc -l < "$docs_state/loop")" -eq $(($(wc -l < "${docs_block_file[many-pairs]}") - 2)) ] ||
    fail "the block has other lines than the file's name, the file and the loop"
  file=$docs_state/puzzles.txt
  { cat build/puzzles.txt; head -c 2M < <(yes "$(cat "$pair")"); } > "$file"
  loop_on "2 MB after the bad pair" 4 $((2 * size + 1))
  { cat "$pair"; echo; cat "$pair" "$pair"; printf '\n\n'; cat "$pair" "$pair"; } > "$file"
  loop_on "a good file" 10 ""
  { cat "$pair" "$pair"; printf '\0'; } > "$file"
  loop_on "a NUL byte after the last pair" 4 $((2 * size))
}
after_prefix_uninstall() { uninstalled ~; again_with_local_there prefix-install prefix-uninstall; }
after_test_packages() {
  cmake --preset dev > "$docs_output" 2>&1 || fail "the dev preset does not configure with the test packages"
}

# BUILDING.md
after_recipe() {
  [ -z "${CXXFLAGS+x}${LDFLAGS+x}${DEB_BUILD_MAINT_OPTIONS+x}" ] || fail "the recipe left flags exported"
  for staged in usr/bin/odd-cell usr/share/man/man1/odd-cell.1; do [ -f "stage/$staged" ] || fail "no stage/$staged"; done
  local ran defined
  ran=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$docs_output")
  defined=$(ctest --test-dir build/plain -N | sed -n 's/^Total Tests: //p')
  [ "$ran" = "$defined" ] || fail "the recipe's ctest ran ${ran:-no} tests of the $defined the build defines"
  grep -Eq '^unit += ' "$docs_output" || fail "the recipe's tests ran no in-process test"
}
after_source_archive() {
  local archive=../odd-cell-$docs_version.tar.gz
  [ -f "$archive" ] || fail "no $archive: the archive is not named after version $docs_version"
  diff <(git ls-files | sed "s|^|odd-cell-$docs_version/|" | sort) <(tar -tzf "$archive" | grep -v '/$' | sort) ||
    fail "the source archive holds other files than git tracks"
  # The same bytes from another clone, a second later.
  git clone -q "$PWD" "$docs_state/clone/odd-cell"
  sleep 1
  (cd "$docs_state/clone/odd-cell" && retype source-archive)
  cmp "$archive" "$docs_state/clone/odd-cell-$docs_version.tar.gz" || fail "two clones give two source archives"
}
