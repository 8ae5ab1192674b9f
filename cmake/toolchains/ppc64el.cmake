# SPDX-License-Identifier: MIT
# Debian ppc64el: cmake --toolchain cmake/toolchains/ppc64el.cmake (needs g++-powerpc64le-linux-gnu, qemu-user).
set(odd_cell_triplet powerpc64le-linux-gnu)
set(odd_cell_processor ppc64le)
set(odd_cell_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
