# SPDX-License-Identifier: MIT
# Debian ppc64el, built with g++-powerpc64le-linux-gnu and run with qemu-user.
set(odd_cell_triplet powerpc64le-linux-gnu)
set(odd_cell_processor ppc64le)
set(odd_cell_qemu qemu-ppc64le)
# file(1) says of a program built for it: ELF 64-bit LSB .*, 64-bit PowerPC
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
