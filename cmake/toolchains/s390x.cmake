# SPDX-License-Identifier: MIT
# Debian s390x, built with g++-s390x-linux-gnu and run with qemu-user.
set(odd_cell_triplet s390x-linux-gnu)
set(odd_cell_processor s390x)
set(odd_cell_qemu qemu-s390x)
# file(1) says of a program built for it: ELF 64-bit MSB .*, IBM S/390,
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
