# SPDX-License-Identifier: MIT
# Debian riscv64: cmake --toolchain cmake/toolchains/riscv64.cmake (needs g++-riscv64-linux-gnu, qemu-user).
set(odd_cell_triplet riscv64-linux-gnu)
set(odd_cell_processor riscv64)
set(odd_cell_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
