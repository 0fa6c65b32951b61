# SPDX-License-Identifier: MIT
# The manual for the Windows zip: how to start the program there, then the
# manual page rendered as plain text, with CR LF line ends for Notepad.
#   cmake -DMANDOC=... -DPAGE=cassa.1 -DSTART=windows.txt -DOS="cassa 1.0.0" -DOUT=README.txt -P windows-manual.cmake
if(NOT MANDOC)
    message(FATAL_ERROR "mandoc not found to render the manual: apt-get install mandoc")
endif()
execute_process(COMMAND ${MANDOC} -Tascii -Ios=${OS} ${PAGE}
                OUTPUT_VARIABLE page COMMAND_ERROR_IS_FATAL ANY)
# -Tascii makes bold and underline by overstriking: a character, a backspace, a character.
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" page "${page}")
file(READ ${START} start)
string(REPLACE "\n" "\r\n" text "${start}${page}")
file(WRITE ${OUT} "${text}")
