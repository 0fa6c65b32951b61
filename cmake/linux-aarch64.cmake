# SPDX-License-Identifier: MIT
# 64-bit ARM Linux program, cross-compiled; the tests run it under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

find_program(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
if(NOT CMAKE_CXX_COMPILER)
    message(FATAL_ERROR "aarch64-linux-gnu-g++ not found: apt-get install g++-aarch64-linux-gnu")
endif()

# Only the tests need the emulator, so that building needs none.
find_program(CASSA_QEMU qemu-aarch64)
if(CASSA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CASSA_QEMU})
else()
    set(CASSA_TESTS_NEED "qemu-aarch64 not found to run the tests: apt-get install qemu-user")
endif()
