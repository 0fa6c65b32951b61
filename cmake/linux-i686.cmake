# SPDX-License-Identifier: MIT
# 32-bit x86 Linux program, built by Debian's i686 cross compiler (it installs
# beside the other cross compilers, where g++-multilib does not); an x86-64
# host runs it as it is.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
cassa_find_compiler(i686-linux-gnu-g++)
