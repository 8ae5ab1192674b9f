# SPDX-License-Identifier: MIT
# Debian arm64: cmake --toolchain cmake/toolchains/arm64.cmake (needs g++-aarch64-linux-gnu, qemu-user).
set(odd_cell_triplet aarch64-linux-gnu)
set(odd_cell_processor aarch64)
set(odd_cell_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
