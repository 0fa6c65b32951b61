# SPDX-License-Identifier: MIT
# Windows console program, cross-compiled with mingw-w64 for the processor
# that the preset names in CASSA_WINDOWS_PROCESSOR (i686, x86_64): the
# compiler, its libraries and its gcov all carry that processor's name.
set(CASSA_WINDOWS_PROCESSOR "" CACHE STRING "Processor of the Windows program, as mingw-w64 names it: i686, x86_64")
if(NOT CASSA_WINDOWS_PROCESSOR)
    message(FATAL_ERROR "CASSA_WINDOWS_PROCESSOR names no processor: give the preset one, such as i686 or x86_64")
endif()
# CMake's checks of the compiler read this file again in projects of their
# own, which get only the cache variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CASSA_WINDOWS_PROCESSOR)
set(cassa_mingw ${CASSA_WINDOWS_PROCESSOR}-w64-mingw32)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${CASSA_WINDOWS_PROCESSOR})
include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
cassa_find_compiler(${cassa_mingw}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${cassa_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The gcov that reads this compiler's counts, for gcovr (CTest would find the
# machine's own, which cannot).
find_program(COVERAGE_COMMAND ${cassa_mingw}-gcov)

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
