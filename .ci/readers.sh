#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: .ci/readers.sh [ROW...]   (as root)
# Has each reader of .ci/readers (or those of the rows numbered ROW) type its document in a copy of
# its bare root, so that the document must say every package and step, and checks what it printed
# and left. The reader types the blocks its row takes (plan, in .ci/judges.sh) in one login shell at
# a pseudo-terminal under set -e, an account with sudo before a root block's lines; a block counts
# only when it runs to its end in time, and an output block must be what the block above printed.
# Then the home must be as it was but for the paths the row names, /usr as it was but for what dpkg
# records of the packages installed, and the row's checks pass. read_row runs the steps below, in
# order.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck disable=SC1091 # the rows and the checkers, tried by tests/ci_judges_test.sh
. .ci/judges.sh
[ "$(id -u)" -eq 0 ] || fail "$0: run it as root: it makes root file systems and chroots into them"
# Again as PID 1 of a PID and mount namespace: however it ends, its processes and mounts go with it.
[ "$$" -eq 1 ] || exec unshare --mount --propagation private --pid --fork --kill-child \
  --mount-proc -- bash "$0" "$@"

# fresh_root CACHE RELEASE MIRROR PACKAGES FRESH: FRESH, a copy of the bare root kept in CACHE, made
# if missing, brought up to date if last done over 12 hours before, so that a document's apt-get
# changes only what it installs. The archive's testing may outlive its Release file.
fresh_root() {
  local cache=$1 release=$2 mirror=$3 packages=$4 fresh=$5 root
  root=$(printf '%s\n' "$release" "$mirror" "$packages" | sha256sum | cut -c 1-16)
  root=$cache/debian-$release-$root
  ( flock 9
    [ -d "$root" ] || { echo "making the $release root $root" && rm -rf "$root.partial" &&
      mmdebstrap --variant=minbase ${packages:+--include=$packages} --dpkgopt=force-unsafe-io \
        --aptopt='Acquire::Check-Valid-Until "false"' "$release" "$root.partial" "$mirror" &&
      mv "$root.partial" "$root"; }
    [ -z "$(find "$root" -maxdepth 0 -mmin +720)" ] ||
      { echo "bringing the $release root up to date" && mount --bind /proc "$root/proc" &&
        chroot "$root" sh -c 'apt-get -q update &&
          DEBIAN_FRONTEND=noninteractive apt-get -qy dist-upgrade && apt-get clean &&
          rm -f /var/lib/apt/lists/*_*' > "$root.log" 2>&1 &&
        umount "$root/proc" && touch "$root"; } ||
      fail "the $release root did not follow: $(tail -n 5 "$root.log")"
    rm -rf "$fresh" && cp -a "$root" "$fresh"
  ) 9> "$root.lock"
}
# enter_root FRESH DOWNLOADS LEAVES: mounts /proc, /dev and DOWNLOADS (apt's) in FRESH, whose dpkg
# then leaves out the static libraries (LEAVES dynamic) or what slim container images do (slim).
enter_root() {
  local fresh=$1 downloads=$2 leaves=$3
  mkdir -p "$downloads" && mount --bind /proc "$fresh/proc" && mount --rbind /dev "$fresh/dev" &&
    mount --bind "$downloads" "$fresh/var/cache/apt/archives"
  case $leaves in
  dynamic) printf 'path-exclude=/usr/lib/%s\n' '*/libc.a' 'gcc/*/*/libstdc++.a' ;;
  slim) printf 'path-exclude=/usr/share/%s/*\n' doc info linda lintian/overrides locale man &&
    echo 'path-include=/usr/share/doc/*/copyright' ;;
  esac > "$fresh/etc/dpkg/dpkg.cfg.d/leave-out"
}
# prepare_home FRESH USER HOME WHO PROFILE OWN: the account USER (unless root) made in FRESH, its
# home as WHO has it: a resident's program and page under ~/.local, and its PROFILE holding OWN; a
# bare account's home empty, as when an account is made without /etc/skel.
prepare_home() {
  local fresh=$1 user=$2 home=$3 who=$4 profile=$5 own=$6 shell=sh
  [ "$who" != root ] || return 0
  case $who in bash | zsh) shell=$who ;; esac
  chroot "$fresh" useradd -m -s "/bin/$shell" "$user"
  echo "$user ALL=(ALL) NOPASSWD: ALL" > "$fresh/etc/sudoers.d/$user"
  [ "$who" != bare ] || find "$fresh$home" -mindepth 1 -delete
  [ ! -s "$own" ] || cp "$own" "$fresh$home/$profile"
  case $who in account | bare) return 0 ;; esac
  mkdir -p "$fresh$home"/.local/{bin,share/man/man1} &&
    printf '#!/bin/sh\necho mine\n' > "$fresh$home/.local/bin/mine" &&
    chmod 755 "$fresh$home/.local/bin/mine" &&
    printf '.TH MINE 1\n' > "$fresh$home/.local/share/man/man1/mine.1"
}
# place_sources FRESH HOME SOURCES REPOSITORY COMMIT VERSION: in HOME a clone of REPOSITORY, or the
# source archive of its release COMMIT; prints the folder the document goes into.
place_sources() {
  local fresh=$1 home=$2 sources=$3 repository=$4 commit=$5 version=$6
  if [ "$sources" = clone ]; then
    git clone -q "$repository" "$fresh$home/odd-cell" && echo odd-cell
  else
    echo "odd-cell-$version" && git -C "$repository" archive --format=tar.gz \
      --prefix="odd-cell-$version/" -o "$fresh$home/odd-cell-$version.tar.gz" "$commit"
  fi
}
# type_session FRESH USER SESSION BLOCKS PLAN TWICE FOUND LIMIT: USER types PLAN's blocks of the
# folder BLOCKS (TWICE twice), each into a file in SESSION, and after each in FOUND (" NAME ... ")
# where odd-cell and its page are found, now and at the next login; each must end within LIMIT s.
type_session() {
  local fresh=$1 user=$2 session=$3 blocks=$4 plan=$5 twice=$6 found=$7 limit=$8
  local probe='command -v odd-cell; man -w odd-cell' kind number name path status=0 login
  # The next login as login(1) starts it: a new environment, with the PATH of login.defs.
  path=$(awk -v key="ENV_$([ "$user" != root ] || echo SU)PATH" '$1 == key { print $2 }' \
    "$fresh/etc/login.defs")
  login="env -i HOME=\"\$HOME\" USER=\"\$USER\" LOGNAME=\"\$LOGNAME\" TERM=\"\$TERM\" $path"
  login="$login \"\$SHELL\" -l -c"
  rm -rf "$fresh$session" && mkdir -m 777 "$fresh$session"
  while read -r kind number name; do
    for _ in 1 $([[ $name != "$twice" || $name == - ]] || echo 2); do
      echo "echo $number > $session/at && exec > $session/$number 2>&1"
      if [ "$kind" = root ] && [ "$user" != root ]; then as_sudo "$blocks/$number"
      else cat "$blocks/$number"; fi
      [[ $found != *" $name "* ]] ||
        echo "{ $probe; $login '$probe'; } > $session/found-$name 2>&1 || true"
    done
  done < <(grep -v '^output ' "$plan") > "$fresh$session/script"
  echo "echo end > $session/at" >> "$fresh$session/script"
  timeout -k 10 "$limit" unshare --pid --fork --kill-child --mount-proc="$fresh/proc" \
    script -qec "chroot $(printf %q "$fresh") su - $user -c 'set -e; . $session/script'" /dev/null \
    > /dev/null || status=$?
  number=$(cat "$fresh$session/at" 2> /dev/null) || true
  [[ $status != 12[45] && $status != 137 ]] ||
    fail "$(line_of "$blocks" "$number"): no end after $limit s"
  [ "$number" = end ] || { tail -n 30 "$fresh$session/$number" >&2 || true
    fail "$(line_of "$blocks" "$number"): the block did not run to its end; it printed the above"; }
}
# line_of BLOCKS N: where block N stands, DOCUMENT:LINE.
line_of() { awk -F '\t' -v n="$2" '$3 == n { print $1 ":" $2 }' "$1/index"; }
# check_outputs SESSION BLOCKS PLAN: each output block of PLAN is what its block printed.
check_outputs() {
  local session=$1 blocks=$2 plan=$3 number printer
  while read -r _ number printer; do
    cmp -s "$blocks/$number" "$session/$printer" || fail "$(line_of "$blocks" "$number"):" \
      "printed other than this: $(diff "$blocks/$number" "$session/$printer")"
  done < <(grep '^output ' "$plan")
  echo "typed to its end, each output as shown"
}
# check_home HOME BEFORE AFTER STAYS PROFILE OWN: HOME's snapshot AFTER as BEFORE but for the paths
# in the file STAYS, each there; its PROFILE (read for ~/.profile), if any, OWN's lines and
# ". ~/.profile".
check_home() {
  local home=$1 before=$2 after=$3 stays=$4 profile=$5 own=$6
  compare "the home" "$before" "$after" "$stays" "$stays" || exit 1
  [ -z "$profile" ] || printf '. ~/.profile\n' | cat "$own" - | cmp -s - "$home/$profile" ||
    fail "$profile is not the user's own lines and one line added: $(cat "$home/$profile")"
}
# check_tests TALLY FRESH USER SOURCES BUILD [LABEL]: every test of the build (with LABEL) passed,
# by TALLY.
check_tests() {
  local tally=$1 fresh=$2 user=$3 sources=$4 build=$5 label=${6:-}
  chroot "$fresh" runuser -u "$user" -- bash -c "$(cat "$tally")" tests-passed "$sources/$build" \
    "$label" || fail "$build: not every test passed"
}
# check_found SESSION PLAN HOME FRESH NAME...: after each block NAME, the shell and a new login
# shell found the program and its page (none where FRESH's dpkg leaves it out) in /usr after a root
# block, else in HOME.
check_found() {
  local session=$1 plan=$2 home=$3 fresh=$4 name where paths
  shift 4
  for name; do
    where=$(awk -v name="$name" '$3 == name { print $1 }' "$plan")
    [ "$where" != root ] || [ -n "$(kept "$fresh" <<< /usr/share/man/man1/odd-cell.1.gz)" ] ||
      where="root-without-pages"
    mapfile -t paths < "$session/found-$name" || paths=()
    found_in "$where" "$home" "${paths[@]}" || fail "after the block $name, the program and its" \
      "page are not found in $home or /usr: ${paths[*]}"
    echo "after the block $name, found now and at the next login: ${paths[0]} ${paths[1]}"
  done
}
# check_hardened FRESH USER SOURCES DOCUMENT LOG VERDICTS: the root's own blhc and hardening-check,
# installed once the end state is taken, pass SOURCES' build or give only VERDICTS (of LOG)
# DOCUMENT explains.
check_hardened() {
  local fresh=$1 user=$2 sources=$3 document=$4 log=$5 verdicts=$6
  chroot "$fresh" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -qy \
    --no-install-recommends blhc devscripts' > "$log" 2>&1 ||
    { tail -n 5 "$log"; fail "no checkers"; }
  { echo "dpkg-buildpackage: info: host architecture $(chroot "$fresh" dpkg --print-architecture)"
    chroot "$fresh" runuser -u "$user" -- ninja -C "$sources/build/plain" -t commands; } \
    > "$fresh/var/tmp/build.log"
  chroot "$fresh" sh -c "blhc --bindnow /var/tmp/build.log; b=\$?
    hardening-check $sources/stage/usr/bin/odd-cell && exit \$b" > "$log" 2>&1 ||
    { cat "$log" && verdicts "$log" > "$verdicts" && explained "$verdicts" "$document"; }
  echo "the root's blhc and hardening-check pass, or give only verdicts $document explains"
}
# check_reproducible FRESH SOURCES CHANGELOG: root builds SOURCES' package to the same bytes, dated
# by the newest release in CHANGELOG, or by SOURCE_DATE_EPOCH where it is set.
check_reproducible() {
  local fresh=$1 sources=$2 changelog=$3 released epoch build dated made times
  released=$(sed -n 's/^## [0-9.]* (\([-0-9]* [0-9:]* UTC\)).*/\1/p' "$changelog" | head -n 1)
  for epoch in "" 1000000000; do
    build=/root/build-${epoch:-again} dated=$(date -u -d "${epoch:+@}${epoch:-$released}" '+%F %T')
    chroot "$fresh" sh -c "rm -rf $build && cp -a $sources $build && cd $build &&
      rm -rf build/package &&
      ${epoch:+SOURCE_DATE_EPOCH=$epoch} cmake --workflow --preset package" > "$fresh$build.log" \
      2>&1 || { tail -n 30 "$fresh$build.log"; fail "root's build failed"; }
    for made in "$fresh$build"/build/package/*.{deb,tar.gz}; do
      [ -n "$epoch" ] || cmp "$made" "$fresh$sources/build/package/${made##*/}" ||
        fail "${made##*/}: root builds other bytes than the account"
      times=$(if [[ $made == *.deb ]]; then dpkg-deb --fsys-tarfile "$made"; else zcat "$made"; fi |
        tar -tv --full-time --utc | awk '{ print $4, $5 }' | sort -u)
      [ "$times" = "$dated" ] || fail "$made: files of $times, not of $dated"
    done
  done
  echo "root builds the same bytes; the dates are the newest release's, or SOURCE_DATE_EPOCH"
}
# check_source_archive FRESH HOME REPOSITORY COMMIT VERSION: the archive made is the release's.
check_source_archive() {
  local fresh=$1 home=$2 repository=$3 commit=$4 version=$5
  zcat "$fresh$home/odd-cell-$version.tar.gz" |
    cmp - <(git -C "$repository" archive --prefix="odd-cell-$version/" "$commit") ||
    fail "the source archive is not the release commit's"
}

# read_row N ROW CACHE MIRROR WORK LIMIT REPOSITORY COMMIT VERSION: reader N, of the fields ROW,
# types its document, in a root kept in CACHE and taken from MIRROR, from the sources of REPOSITORY
# (its release COMMIT, of VERSION), within LIMIT s; and what it printed and left is checked. WORK
# holds the blocks and the other files of all rows; a row's files are in WORK/row-N.
read_row() {
  local n=$1 row=$2 cache=$3 mirror=$4 work=$5 limit=$6 repository=$7 commit=$8 version=$9
  local document release leaves sources who twice checks stays check arguments found folder packages
  read -r document release leaves sources who twice checks stays <<< "$row"
  local blocks=$work/blocks files=$work/row-$n fresh=$cache/reader-$n
  local session=/var/tmp/odd-cell-session start=$SECONDS
  local user=newcomer home=/home/newcomer profile="" own=/dev/null packages=sudo
  case $who in
  root) user=root home=/root packages="" ;; bash) profile=.bash_profile own=$work/bash_profile ;;
  zsh) profile=.zprofile packages=sudo,zsh ;; esac
  echo "=== reader $n: $document, on $release ($leaves), from the $sources, as $user ($who)"
  mkdir -p "$files" && found=" $(row_checks "$checks" | sed -n 's/^found //p') "
  fresh_root "$cache" "$release" "$mirror" "$packages" "$fresh"
  enter_root "$fresh" "$cache/apt-reader-$n" "$leaves"
  prepare_home "$fresh" "$user" "$home" "$who" "$profile" "$own"
  folder=$(place_sources "$fresh" "$home" "$sources" "$repository" "$commit" "$version")
  chroot "$fresh" chown -R "$user:" "$home"
  snapshot "$fresh$home" "$fresh$home/$folder" > "$files/home-before"
  snapshot "$fresh/usr" > "$files/usr-before"
  installed "$fresh" > "$files/packages-before"
  plan "$blocks/index" "$document" "$(ways "$leaves" "$sources" "$who")" > "$files/plan"
  type_session "$fresh" "$user" "$session" "$blocks" "$files/plan" "$twice" "$found" "$limit"
  check_outputs "$fresh$session" "$blocks" "$files/plan"
  snapshot "$fresh$home" "$fresh$home/$folder" > "$files/home-after"
  snapshot "$fresh/usr" > "$files/usr-after"
  xargs -rn 1 <<< "${stays//VERSION/$version}" > "$files/stays"
  check_home "$fresh$home" "$files/home-before" "$files/home-after" "$files/stays" "$profile" "$own"
  as_recorded "$fresh" "$files" || exit 1
  echo "the home as it was, but for: ${stays:-nothing}; /usr as it was, but for what dpkg" \
    "records of $(comm -13 "$files/packages-before" "$files/packages-after" | wc -l) packages"
  while read -r check arguments; do
    # shellcheck disable=SC2086 # the arguments, one a word
    case $check in
    tests) check_tests .ci/tests-passed.sh "$fresh" "$user" "$home/$folder" $arguments ;;
    found) check_found "$fresh$session" "$files/plan" "$home" "$fresh" $arguments ;;
    hardened) check_hardened "$fresh" "$user" "$home/$folder" BUILDING.md \
      "$files"/checkers.{log,verdicts} ;;
    reproducible) check_reproducible "$fresh" "$home/$folder" CHANGELOG.md ;;
    source-archive) check_source_archive "$fresh" "$home" "$repository" "$commit" "$version" ;;
    *) fail "no check $check" ;;
    esac
  done < <(row_checks "$checks")
  umount -R "$fresh/dev" "$fresh/proc" "$fresh/var/cache/apt/archives" && rm -rf "$fresh"
  echo "reader $n passed in $((SECONDS - start)) s"
}

cache=${ODD_CELL_CI_CACHE:-/var/cache/odd-cell-ci}
# shellcheck disable=SC2016 # a field of apt-get's format, not the shell's
archive() { apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Identifier: Packages' |
  sed -n '1s|/*$||p'; }
mirror=$(archive) && [ -n "$mirror" ] || mirror=$(apt-get update > /dev/null && archive)
[ -n "$mirror" ] || fail "the machine's apt sources name no Debian archive"
version=$(sed -n '/^project(/,/)/s/^ *VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
mkdir -p "$cache" && work=$(mktemp -d "$cache/blocks.XXXXXX") && trap 'rm -rf "$work"' EXIT
bash .ci/docs.sh extract "$work/blocks"
printf '# Read by bash in place of ~/.profile\nexport LESS=-R\nalias ll="ls -l"\n' \
  > "$work/bash_profile"
mapfile -t readers < <(rows .ci/readers)
# The sources: a clone of a repository with a commit after its release, or that release's archive.
repository=$work/repository && git init -q "$repository"
git ls-files -z | tar --null -T - -cf - | tar -C "$repository" -xf -
export GIT_AUTHOR_NAME="the odd-cell authors" GIT_AUTHOR_EMAIL=odd-cell@odd-cell.invalid
export GIT_COMMITTER_NAME=$GIT_AUTHOR_NAME GIT_COMMITTER_EMAIL=$GIT_AUTHOR_EMAIL
git -C "$repository" add -A &&
  git -C "$repository" commit -qm "Release $version: the sources under test"
release_commit=$(git -C "$repository" rev-parse HEAD) &&
  echo "a change" > "$repository/after-the-release"
git -C "$repository" add -A && git -C "$repository" commit -qm "After the release"
for row in $(if [ $# -gt 0 ]; then echo "$@"; else seq "${#readers[@]}"; fi); do
  read_row "$row" "${readers[$row - 1]}" "$cache" "$mirror" "$work" \
    "${ODD_CELL_READER_SECONDS:-1200}" "$repository" "$release_commit" "$version"
done
