# SPDX-License-Identifier: MIT
# Debian armhf: cmake --toolchain cmake/toolchains/armhf.cmake (needs g++-arm-linux-gnueabihf, qemu-user).
set(odd_cell_triplet arm-linux-gnueabihf)
set(odd_cell_processor armv7l)
set(odd_cell_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
