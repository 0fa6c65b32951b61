# SPDX-License-Identifier: MIT
# 32-bit Windows console program, cross-compiled with mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
cassa_find_compiler(i686-w64-mingw32-g++)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The gcov that reads this compiler's counts, for gcovr (CTest would find the
# machine's own, which cannot).
find_program(COVERAGE_COMMAND i686-w64-mingw32-gcov)

# Only the tests need Wine, so that building needs none. They run the program
# with a prefix of the build's own, quiet, and without the Mono and Gecko installers.
cassa_missing(CASSA_TESTS_NEED wine "to run the tests")
find_program(CASSA_WINE wine)
find_program(CASSA_WINESERVER wineserver)
if(CASSA_WINE)
    set(CASSA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
    set(CASSA_WINE_ENVIRONMENT env WINEPREFIX=${CASSA_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CASSA_WINE_ENVIRONMENT} ${CASSA_WINE})
endif()
