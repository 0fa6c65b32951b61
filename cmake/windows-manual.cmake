# SPDX-License-Identifier: MIT
# A text for the Windows zip: how to start the program there, then the manual
# page rendered as plain text, with CR LF line ends for Notepad. ENCODING
# ascii is for the English page; utf8 for the Italian one, with the
# byte-order mark without which older Notepads do not show its accents.
#   cmake -DMANDOC=... -DSTART=windows.txt -DPAGE=cassa.1 -DENCODING=ascii|utf8 -DOUT=README.txt -P windows-manual.cmake
if(NOT MANDOC)
    include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
    cassa_require(mandoc "to render the manual")
endif()
execute_process(COMMAND ${MANDOC} -T${ENCODING} ${PAGE} OUTPUT_VARIABLE page COMMAND_ERROR_IS_FATAL ANY)
# mandoc makes bold and underline by overstriking: a character, a backspace,
# a character. The first and the backspace go; a character may be several
# bytes of UTF-8 (a lead byte, then bytes from 0x80 to 0xBF).
string(ASCII 8 backspace)
string(ASCII 128 follow_first)
string(ASCII 191 follow_last)
set(follow "${follow_first}-${follow_last}")
string(REGEX REPLACE "[^${follow}${backspace}][${follow}]*${backspace}" "" page "${page}")
# mandoc's ASCII quotes a word `so'; Notepad's readers expect 'so', as the
# Italian text's UTF-8 has it. Its UTF-8 writes the blank that "\ " keeps
# unbroken, as in '0.1 7', as a no-break space (U+00A0), which a copy keeps:
# pasted, the example would be one word, not two numbers. The lines are laid
# out already, so a plain blank shows the same.
if(ENCODING STREQUAL "ascii")
    string(REGEX REPLACE "`([^`'\n]*)'" "'\\1'" page "${page}")
else()
    string(ASCII 194 160 no_break_space)
    string(REPLACE "${no_break_space}" " " page "${page}")
endif()
file(READ ${START} start)
string(REPLACE "\n" "\r\n" text "${start}${page}")
if(ENCODING STREQUAL "utf8")
    string(ASCII 239 187 191 mark)
    string(PREPEND text "${mark}")
endif()
file(WRITE ${OUT} "${text}")
