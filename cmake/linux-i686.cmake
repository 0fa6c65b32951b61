# SPDX-License-Identifier: MIT
# 32-bit x86 Linux program, built by Debian's i686 cross compiler (it installs
# beside the other cross compilers, where g++-multilib does not); an x86-64
# host runs it as it is.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
if(NOT CMAKE_CXX_COMPILER)
    message(FATAL_ERROR "i686-linux-gnu-g++ not found: apt-get install g++-i686-linux-gnu")
endif()
