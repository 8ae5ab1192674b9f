# SPDX-License-Identifier: MIT
# Debian riscv64, built with g++-riscv64-linux-gnu and run with qemu-user.
set(odd_cell_triplet riscv64-linux-gnu)
set(odd_cell_processor riscv64)
set(odd_cell_qemu qemu-riscv64)
# file(1) says of a program built for it: ELF 64-bit LSB .*, UCB RISC-V,
include(${CMAKE_CURRENT_LIST_DIR}/../debian-cross.cmake)
