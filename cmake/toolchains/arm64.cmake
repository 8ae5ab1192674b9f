# SPDX-License-Identifier: MIT
# Debian arm64, built with g++-aarch64-linux-gnu and run with qemu-user.
set(odd_cell_triplet aarch64-linux-gnu)
set(odd_cell_processor aarch64)
set(odd_cell_qemu qemu-aarch64)
# file(1) says of a program built for it: ELF 64-bit LSB .*, ARM aarch64,
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
