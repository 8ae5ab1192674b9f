#!/usr/bin/env bash
# Usage: installation_test.sh BUILD_DIR SOURCE_DIR CHECK
# Checks what a user installs: the installed program, the man page, the Debian package.
set -u
build=$1 source=$2 check=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
example=$source/examples/two-squares

case $check in
install)
  cmake --install "$build" --prefix "$work/prefix" > /dev/null || exit 1
  [ -f "$work/prefix/share/man/man1/odd-cell.1" ] || { echo "no man page in share/man/man1"; exit 1; }
  "$work/prefix/bin/odd-cell" < "$example.txt" > "$work/out" || { echo "installed program failed"; exit 1; }
  cmp "$example.expected" "$work/out" ;;

man-page)
  warnings=$(groff -man -ww -z "$source/man/odd-cell.1" 2>&1)
  [ -z "$warnings" ] || { echo "$warnings"; exit 1; } ;;

package)
  cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/log" 2>&1 || { cat "$work/log"; exit 1; }
  package=$work/odd-cell_1.0.0_$(dpkg --print-architecture).deb
  [ -f "$package" ] || { echo "no $(basename "$package"); made: $(ls "$work")"; exit 1; }
  files=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $NF }')
  expected=$(printf './usr/bin/odd-cell\n./usr/share/man/man1/odd-cell.1')
  [ "$files" = "$expected" ] || { printf 'files:\n%s\nexpected:\n%s\n' "$files" "$expected"; exit 1; }
  [ "$(dpkg-deb -f "$package" Package)" = odd-cell ] &&
    [ "$(dpkg-deb -f "$package" Version)" = 1.0.0 ] &&
    dpkg-deb -f "$package" Description | grep -q 'stray cell of two letter squares' ||
    { dpkg-deb -f "$package"; exit 1; } ;;

*)
  echo "no such check: $check"; exit 2 ;;
esac
