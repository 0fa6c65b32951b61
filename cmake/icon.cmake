# SPDX-License-Identifier: MIT
# cassa.exe's icon, which its installer and uninstaller show too: drawn from
# src/cassa.svg at each size that Windows picks from (the Start menu and
# title bars 16, the desktop 32 and 48, Explorer's large views 256: the
# tests' ICON_SIZES, in tests/consoles/exe.py), by rsvg-convert, and
# gathered by icotool into CASSA_ICON. The three small ones are stored as
# bitmaps, which every Windows reads; the large one as its PNG, as Windows
# itself stores it. Neither tool writes a time stamp, so every build makes
# the same bytes.
cassa_require(rsvg-convert "to draw cassa.exe's icon")
cassa_require(icotool "to make cassa.exe's icon")
find_program(CASSA_RSVG_CONVERT rsvg-convert)
find_program(CASSA_ICOTOOL icotool)

set(CASSA_ICON ${PROJECT_BINARY_DIR}/cassa.ico)
set(drawing ${PROJECT_SOURCE_DIR}/src/cassa.svg)
set(drawn ${PROJECT_BINARY_DIR}/icon)
set(draw "")
set(images "")
foreach(size IN ITEMS 16 32 48 256)
    list(APPEND draw COMMAND ${CASSA_RSVG_CONVERT} --width=${size} --height=${size}
                             --output=${drawn}/${size}.png ${drawing})
    if(size EQUAL 256)
        list(APPEND images --raw=${drawn}/${size}.png)
    else()
        list(APPEND images ${drawn}/${size}.png)
    endif()
endforeach()
add_custom_command(OUTPUT ${CASSA_ICON}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${drawn}
                   ${draw}
                   COMMAND ${CASSA_ICOTOOL} --create --output=${CASSA_ICON} ${images}
                   DEPENDS ${drawing}
                   COMMENT "Drawing cassa.exe's icon from src/cassa.svg"
                   VERBATIM)
