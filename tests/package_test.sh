#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: package_test.sh SOURCE_DIR WORK_DIR VERSION CHECK
# build-a, build-b: build the package preset in WORK_DIR/a or WORK_DIR/b, make its Debian
#   package and archive there and unpack both into its unpacked/deb and unpacked/archive.  Both
#   add -g to CXXFLAGS, as a distribution's flags do; build-b builds a copy of the sources in
#   another folder, whose path holds a space, in its build/package and with umask 077.  The other
#   checks look at what build-a made:
# contents: the files and fields of the Debian package and the archive.
# lintian: lintian finds nothing to report in the Debian package, pedantic tags included.
# runs-example: the packaged programs answer the shipped example.
# install-default: installing the build without naming a component installs what the Debian
#   package holds, under the prefix, and nothing else.
# reproducible: the two builds made the same bytes.
set -u
source_dir=$1 work=$2 version=$3 check=$4
architecture=$(dpkg --print-architecture)
deb=$work/a/odd-cell_${version}_${architecture}.deb
archive=$work/a/odd-cell-${version}-linux-$(uname -m).tar.gz
deb_files=$work/a/unpacked/deb
archive_files=$work/a/unpacked/archive/odd-cell-${version}-linux-$(uname -m)
example=$source_dir/examples/two-squares
b_sources="$work/b sources/odd-cell"
b_build=$b_sources/build/package

# shellcheck source=tests/test_lib.sh
. "$(dirname "$0")/test_lib.sh"

case $check in
build-a | build-b)
  build=$work/a sources=$source_dir
  if [ "$check" = build-b ]; then
    build=$b_build sources=$b_sources
    rm -rf "$b_sources" && mkdir -p "$b_sources"
    tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$b_sources" -xf - ||
      fail "copying the sources failed"
    umask 077
  fi
  rm -rf "$build" && mkdir -p "$(dirname "$build")"
  export CXXFLAGS="${CXXFLAGS:-} -g"
  { cmake -S "$sources" --preset package -B "$build" && cmake --build "$build" &&
      (cd "$build" && cpack); } > "$build.log" 2>&1 || { cat "$build.log"; fail "the package build failed"; }
  mkdir -p "$build/unpacked/deb" "$build/unpacked/archive"
  { dpkg-deb -x "$build"/*.deb "$build/unpacked/deb" && tar -xzf "$build"/*.tar.gz -C "$build/unpacked/archive"; } ||
    fail "unpacking failed" ;;

contents)
  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }')
  expected="./usr/bin/odd-cell
./usr/share/doc/odd-cell/changelog.gz
./usr/share/doc/odd-cell/copyright
./usr/share/man/man1/odd-cell.1.gz"
  [ "$files" = "$expected" ] || fail "$(printf 'package files:\n%s\nexpected:\n%s' "$files" "$expected")"
  [ "$(dpkg-deb -f "$deb" Package)" = odd-cell ] || fail "package name $(dpkg-deb -f "$deb" Package)"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no dependency on the C library: $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -f "$deb" Maintainer | grep -q '^the odd-cell authors <' || fail "maintainer $(dpkg-deb -f "$deb" Maintainer)"

  description=$(file -b "$deb_files/usr/bin/odd-cell")
  if ! grep -q 'dynamically linked' <<< "$description" || ! grep -q ', stripped$' <<< "$description"; then
    fail "the packaged program is not dynamically linked and stripped: $description"
  fi
  zcat "$deb_files/usr/share/man/man1/odd-cell.1.gz" | grep -q "^\.TH ODD-CELL 1 .*\"odd-cell $version\"" ||
    fail "the man page does not name version $version"
  zcat "$deb_files/usr/share/doc/odd-cell/changelog.gz" | head -n 1 | grep -q "^odd-cell ($version) " ||
    fail "the changelog does not start with version $version"

  files=$(tar -tzf "$archive" | grep -v '/$' | sort)
  expected="odd-cell-$version-linux-$(uname -m)/bin/odd-cell
odd-cell-$version-linux-$(uname -m)/share/doc/odd-cell/LICENSE
odd-cell-$version-linux-$(uname -m)/share/doc/odd-cell/README.md
odd-cell-$version-linux-$(uname -m)/share/man/man1/odd-cell.1"
  [ "$files" = "$expected" ] || fail "$(printf 'archive files:\n%s\nexpected:\n%s' "$files" "$expected")"
  # A static PIE where the C library has the start file of one, rcrt1.o; static elsewhere.
  description=$(file -b "$archive_files/bin/odd-cell")
  kind=$(bash "$source_dir/tests/static_link_kind.sh" "$work/a") || fail "no toolchain to judge the link by"
  if [ "$kind" = static-pie ]; then
    grep -q 'static-pie linked' <<< "$description" || fail "the archive's program is not a static PIE: $description"
  else
    grep -q 'statically linked' <<< "$description" || fail "the archive's program is not static: $description"
  fi
  grep -q ', stripped$' <<< "$description" || fail "the archive's program is not stripped: $description" ;;

lintian)
  command -v lintian > /dev/null || skip "lintian is not installed (apt-get install lintian)"
  # Any tag fails the check, pedantic ones included, unless the package overrides it.
  # Its standard error is shown on failure: a lintian that fails to run must not read as tags.
  # Its temporary files go to a folder of the test's own, which it removes.
  mkdir -p "$work/lintian-tmp"
  TMPDIR=$work/lintian-tmp lintian --display-info --pedantic --fail-on error,warning,info,pedantic "$deb" 2> "$work/lintian.err"
  status=$?
  rm -rf "$work/lintian-tmp"
  [ "$status" -eq 0 ] || { cat "$work/lintian.err"; fail "lintian exited with status $status"; } ;;

runs-example)
  for program in "$deb_files/usr/bin/odd-cell" "$archive_files/bin/odd-cell"; do
    "$program" < "$example.txt" > "$work/runs-example.out" || fail "$program exited with $?"
    cmp "$example.expected" "$work/runs-example.out" || fail "$program does not answer the example"
  done ;;

install-default)
  rm -rf "$work/a/installed"
  cmake --install "$work/a" --prefix "$work/a/installed" > "$work/a/install.log" 2>&1 ||
    { cat "$work/a/install.log"; fail "cmake --install failed"; }
  installed=$(cd "$work/a/installed" && find . ! -type d | sort)
  packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub("^[.]/usr/", "./", $NF); print $NF }' | sort)
  [ "$installed" = "$packaged" ] || fail "$(printf 'installed:\n%s\nthe package holds:\n%s' "$installed" "$packaged")"
  cmp "$deb_files/usr/bin/odd-cell" "$work/a/installed/bin/odd-cell" || fail "the installed program is not the package's" ;;

reproducible)
  for made in "$deb" "$archive"; do
    cmp "$made" "$b_build/$(basename "$made")" || fail "two builds of $(basename "$made") differ"
  done ;;

*)
  echo "no such check: $check"; exit 2 ;;
esac
