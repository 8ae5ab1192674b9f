# SPDX-License-Identifier: MIT
# Debian i386, built with g++-i686-linux-gnu and run with qemu-user.
set(odd_cell_triplet i686-linux-gnu)
set(odd_cell_processor i686)
set(odd_cell_qemu qemu-i386)
# file(1) says of a program built for it: ELF 32-bit LSB .*, Intel 80386,
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
