# SPDX-License-Identifier: MIT
# Sourced by the login shell in which .ci/docs.sh types a document, with docs_sources (the top
# folder of the sources), docs_session and docs_version set; HACKING.md says what a block's
# checks, before_DOC_NAME and after_DOC_NAME, are for.
# shellcheck shell=bash disable=SC2154 # docs_sources, docs_session, docs_version: from the session
docs_state=$(mktemp -d)
docs_output=$docs_state/output
declare -A docs_block_file=()
example=$docs_sources/examples/two-squares
trap 'docs_exit $?' EXIT

fail() { echo "FAIL: ${docs_where:-the start of the session}: $*"; exit 1; }
docs_exit() { [ "$1" -eq 0 ] || { echo "FAIL: ${docs_where:-the start of the session}: status $1; its block printed:"; tail -n 30 "$docs_output"; }; }

# docs_type DOCUMENT WAYS BLOCKS: types the blocks of DOCUMENT that the index in BLOCKS lists, but
# those for a way that is not in WAYS and the output blocks after them; then docs_end.
docs_type() {
  local docs_at docs_number docs_kind docs_name docs_ways docs_hook docs_way docs_skipped=""
  # A tab is white space to read, which would join empty fields: they come with unit separators.
  while IFS=$'\x1f' read -r docs_at docs_number docs_kind docs_name docs_ways docs_hook <&3; do
    if [ "$docs_kind" != output ]; then
      docs_skipped=""
      for docs_way in $docs_ways; do [[ " $2 " == *" $docs_way "* ]] || docs_skipped=yes; done
    fi
    if [ -n "$docs_skipped" ]; then printf '\n--- %s:%s: skipped, for the way %s\n' "$1" "$docs_at" "$docs_ways"
    elif [ "$docs_kind" = output ]; then docs_expect "$1:$docs_at" "$3/$docs_number"
    else docs_block "$1:$docs_at" "$3/$docs_number" "$docs_kind" "$docs_name" "$docs_hook"
    fi
  done 3< <(awk -F '\t' -v OFS=$'\x1f' -v document="$1" '$1 == document && $4 != "ci" { print $2, $3, $4, $5, $6, $7 }' "$3/index")
  docs_end
}

# docs_block WHERE FILE run|root [NAME HOOK]: types the block in FILE, found at WHERE, between its
# checks; a root block, in an account's shell, with sudo before each command, as a person types it.
docs_block() {
  set -euo pipefail
  docs_where=$1
  local docs_name=${4:-} docs_hook=${5:-none} docs_reached=""
  [ -z "$docs_name" ] || docs_block_file[$docs_name]=$2
  printf '\n--- %s: %s %s\n' "$1" "$3" "$docs_name"
  sed 's/^/    /' "$2"
  if declare -F "before_$docs_hook" > /dev/null; then "before_$docs_hook"; fi
  if [ "$3" = root ] && [ "$(id -u)" -ne 0 ]; then
    awk 'NF && $1 !~ /^#/ && previous !~ /\\$/ { $0 = "sudo " $0 } { print; previous = $0 }' "$2" > "$docs_state/sudo"
    set -- "$1" "$docs_state/sudo"
  fi
  # shellcheck disable=SC1090,SC2016 # the block, typed into this shell, and a line after it
  . <(cat "$2"; echo 'docs_reached=$?') > "$docs_output" 2>&1 < /dev/null
  [ -n "$docs_reached" ] || fail "the block ended before its last line, by a return"
  [ "$docs_reached" -eq 0 ] || exit "$docs_reached"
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

# snapshot FOLDER NAME: each path under FOLDER but the sources, with its type, mode, owner and time.
snapshot() { find "$1" -path "$docs_sources" -prune -o -printf '%y %m %u %T@ %P\n' | sort > "$docs_state/$2"; }
paths() { cut -d ' ' -f 5- "$docs_state/$1" | sort; }
# unmoved SNAPSHOT: SNAPSHOT without the times of the folders the install added a path right under.
unmoved() {
  awk 'FILENAME == ARGV[1] { moved[$0]; next } { path = $0; for (i = 0; i < 4; i++) sub(/^[^ ]* /, "", path) }
    $1 == "d" && path in moved { $4 = "-" } 1' "$docs_state/moved" "$docs_state/$1" | sort
}
# installed FOLDER LISTING: FOLDER holds what it held before, as it was but for the times of the
# folders it added a path right under, and adds exactly the paths that LISTING, a command, names
# (relative to FOLDER) and the folders above them.
installed() {
  snapshot "$1" installed
  "$2" | awk '{ for (path = $0; path != ""; sub(/\/?[^\/]*$/, "", path)) print path }' | sort -u | comm -23 - <(paths before) > "$docs_state/listed"
  comm -13 <(paths before) <(paths installed) | tee "$docs_state/added" | sed 's|/\?[^/]*$||' > "$docs_state/moved"
  [ -z "$(comm -23 <(unmoved before) <(unmoved installed))" ] || fail "changed or gone: $(comm -23 <(unmoved before) <(unmoved installed))"
  diff "$docs_state/listed" "$docs_state/added" > "$docs_state/differences" || fail "listed (<) or added (>): $(cat "$docs_state/differences")"
}
# uninstalled FOLDER: FOLDER as it was before the install, and no login shell finds odd-cell.
uninstalled() {
  snapshot "$1" after
  cmp -s <(unmoved before) <(unmoved after) || fail "not as before the install: $(diff <(unmoved before) <(unmoved after))"
  login_finds "" ""
}
# The paths each install lists, relative to the folder it installs into.
prefix_listing() { sed "s|^$HOME/||" build/release/install_manifest.txt; }
archive_listing() { tar -tzf "build/package/odd-cell-$docs_version-linux-x86_64.tar.gz" | sed -n 's|^[^/]*/\(.*[^/]\)/*$|.local/\1|p'; }
deb_listing() { dpkg -L odd-cell | sed -n 's|^/usr/||p'; }
# uninstalled_and_again INSTALL UNINSTALL LISTING: the home as before the install; then the two
# blocks typed again, the home checked after each, first with ~/.local/bin there, empty, and
# ~/.local/share holding a file of its own, both mode 700, then in a new home that holds nothing.
uninstalled_and_again() {
  local home=$HOME
  uninstalled ~
  # shellcheck disable=SC2174 # ~/.local is made as any folder is; the two under it with mode 700
  mkdir -p -m 700 ~/.local/bin ~/.local/share && touch ~/.local/share/other
  for HOME in "$home" "$docs_state/an empty home's folder/home"; do
    echo "--- again, in $HOME"
    mkdir -p "$HOME"
    snapshot ~ before
    retype "$1"
    installed ~ "$3"
    retype "$2"
    uninstalled ~
  done
  HOME=$home && rm -r ~/.local
}

# README.md
# The release preset, as the text before the block says, stops and names the way to take.
before_readme_dynamic_build() {
  local said
  ! ls /usr/lib/*/libc.a /usr/lib/gcc/*/*/libstdc++.a 2> /dev/null || fail "the static libraries are here"
  said=$(cmake --preset release 2>&1) && fail "the release preset configured without the static libraries"
  [[ $said == *'README'*'"Without the static libraries"'* ]] || fail "the release preset did not name the way to take: $said"
}
after_readme_dynamic_build() {
  [[ $(readelf -l build/release/odd-cell) == *INTERP* ]] || fail "build/release/odd-cell is not dynamically linked"
  answers build/release/odd-cell
}
before_readme_deb_install() { snapshot /usr before; }
after_readme_deb_install() {
  installed /usr deb_listing
  hash -r
  answers odd-cell
  shows_page
  login_finds /usr/bin/odd-cell /usr/share/man/man1/odd-cell.1.gz
}
after_readme_deb_remove() { hash -r; uninstalled /usr; }
before_readme_archive_install() { snapshot ~ before; login_finds "" ""; }
after_readme_archive_install() {
  installed ~ archive_listing
  answers ~/.local/bin/odd-cell
  login_finds ~/.local/bin/odd-cell ~/.local/share/man/man1/odd-cell.1
}
after_readme_path() {
  [ "$(command -v odd-cell)" = "$HOME/.local/bin/odd-cell" ] || fail "odd-cell is not found in ~/.local/bin"
  shows_page
}
# shellcheck disable=SC2024 # the copy is the account's
before_readme_root_profile() { sudo cat /root/.profile > "$docs_state/profile"; }
# The line the text gives is added to /root/.profile, and nothing else changes there; root's
# home is then compared with that profile.
after_readme_root_profile() {
  # shellcheck disable=SC2016 # the line as the text gives it
  sudo cat /root/.profile | cmp -s - <(cat "$docs_state/profile"; echo 'export PATH="$HOME/.local/bin:$PATH"') ||
    fail "/root/.profile changed other than by the line the text gives"
  [ "$(id -u)" -ne 0 ] || sed "s|^.* \.profile\$|$(find ~/.profile -printf '%y %m %u %T@ .profile')|" "$docs_state/before" |
    sort -o "$docs_state/before"
  login_finds ~/.local/bin/odd-cell ~/.local/share/man/man1/odd-cell.1
}
after_readme_archive_uninstall() { uninstalled_and_again archive-install archive-uninstall archive_listing; }
before_readme_prefix_install() { snapshot ~ before; }
# Root's login shell finds it once the line the text gives below is in root's profile.
after_readme_prefix_install() {
  installed ~ prefix_listing
  answers ~/.local/bin/odd-cell
  if [ "$(id -u)" -eq 0 ]; then login_finds "" ""; else login_finds ~/.local/bin/odd-cell ~/.local/share/man/man1/odd-cell.1; fi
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
after_readme_many_pairs() {
  local pair=$example.txt size said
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
  # On a pipe, as the text says: the first pair only, in silence.
  # shellcheck disable=SC1091
  said=$(cat "$pair" "$pair" | { file=/dev/stdin; . "$docs_state/loop" 2>&1; })
  [ "$said" = "$(cat "$example.expected")" ] || fail "on a pipe of two pairs the loop printed: $said"
}
after_readme_prefix_uninstall() { uninstalled_and_again prefix-install prefix-uninstall prefix_listing; }

# BUILDING.md
# The build prints each command it runs, for blhc.
before_building_recipe() { export VERBOSE=1; }
after_building_recipe() {
  unset VERBOSE
  [ -z "${CXXFLAGS+x}${LDFLAGS+x}${DEB_BUILD_MAINT_OPTIONS+x}" ] || fail "the recipe left flags exported"
  # Debian's checkers: blhc on the build's commands, after the header dpkg-buildpackage writes, and
  # hardening-check on the staged program but its checks of control flow and branch protection,
  # which fail here even when every command has -fcf-protection, a flag that comes in CXXFLAGS.
  sudo apt-get install -y --no-install-recommends blhc devscripts > /dev/null 2>&1 || fail "could not install blhc and devscripts"
  { echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"; cat "$docs_output"; } > "$docs_state/build.log"
  blhc --bindnow "$docs_state/build.log" > "$docs_state/blhc" || fail "blhc: $(sed 's/: .*//' "$docs_state/blhc" | sort | uniq -c)"
  hardening-check --nocfprotection --nobranchprotection stage/usr/bin/odd-cell > "$docs_state/hardening" ||
    fail "hardening-check: $(grep -v ': yes' "$docs_state/hardening")"
  for staged in usr/bin/odd-cell usr/share/man/man1/odd-cell.1; do [ -f "stage/$staged" ] || fail "no stage/$staged"; done
}
after_building_source_archive() {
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
