# SPDX-License-Identifier: MIT
# Debian armhf, built with g++-arm-linux-gnueabihf and run with qemu-user.
set(odd_cell_triplet arm-linux-gnueabihf)
set(odd_cell_processor armv7l)
set(odd_cell_qemu qemu-arm)
# file(1) says of a program built for it: ELF 32-bit LSB .*, ARM, EABI5
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
