#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Usage: static_link_kind.sh BUILD_DIR
# Prints how a static program of the build in BUILD_DIR is to be linked, judged from its
# toolchain and not from the build's own configure check: "static-pie" where the C library has
# the start file of a static PIE (rcrt1.o), else "static".  Fails when the build names no C++
# compiler.  The compiler is read from CMake's own file: a toolchain file leaves it out of the
# cache.
set -u
build=$1
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
[ -n "$compiler" ] || { echo "$0: no C++ compiler in the CMake files of $build" >&2; exit 1; }
if [ -f "$("$compiler" -print-file-name=rcrt1.o)" ]; then echo static-pie; else echo static; fi
