# SPDX-License-Identifier: MIT
# 64-bit ARM Linux program, cross-compiled; the tests run it under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
cassa_find_compiler(aarch64-linux-gnu-g++)

# Only the tests need the emulator, so that building needs none.
cassa_missing(CASSA_TESTS_NEED qemu-aarch64 "to run the tests")
find_program(CASSA_QEMU qemu-aarch64)
if(CASSA_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CASSA_QEMU})
endif()
