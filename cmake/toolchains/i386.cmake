# SPDX-License-Identifier: MIT
# Debian i386: cmake --toolchain cmake/toolchains/i386.cmake (needs g++-i686-linux-gnu, qemu-user).
set(odd_cell_triplet i686-linux-gnu)
set(odd_cell_processor i686)
set(odd_cell_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
