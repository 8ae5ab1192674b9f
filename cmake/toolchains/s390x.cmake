# SPDX-License-Identifier: MIT
# Debian s390x: cmake --toolchain cmake/toolchains/s390x.cmake (needs g++-s390x-linux-gnu, qemu-user).
set(odd_cell_triplet s390x-linux-gnu)
set(odd_cell_processor s390x)
set(odd_cell_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
