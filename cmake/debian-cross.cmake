# SPDX-License-Identifier: MIT
# Cross-building with Debian's cross compilers (g++-TRIPLET) for the architecture whose toolchain
# file, in cmake/toolchains/, includes this one after setting odd_cell_triplet, odd_cell_processor
# and odd_cell_qemu.  The toolchain files are the list of the architectures CI builds for.
# Programs built for the target run under qemu-user (package qemu-user), with the target's C and
# C++ libraries from /usr/TRIPLET: tests run with ctest as on the build machine.  A build for a
# machine without qemu-user sets CMAKE_CROSSCOMPILING_EMULATOR empty: it builds, and runs nothing.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${odd_cell_processor})
set(CMAKE_C_COMPILER ${odd_cell_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${odd_cell_triplet}-g++)
set(CMAKE_STRIP ${odd_cell_triplet}-strip)
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${odd_cell_qemu} -L /usr/${odd_cell_triplet})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${odd_cell_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
