# SPDX-License-Identifier: MIT
# The date of doc/changelog's newest entry, which dates both manuals:
#   CASSA_DATE          as mdoc's .Dd writes it: December 24, 2026
#   CASSA_DATE_NUMBERS  as year, month and day: 2026-12-24
# That date is all that the build reads of the changelog, so that it needs no
# dpkg; where the tests run, dpkg-parsechangelog reads the entry, and
# tests/shipped/texts.py holds these two to its date.
get_filename_component(cassa_changelog ${CMAKE_CURRENT_LIST_DIR}/../doc/changelog ABSOLUTE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cassa_changelog})

# The newest entry's trailer is the first line to start " -- ", counted for
# the messages; a second heading before it would date the manuals by an
# older entry. The lines are made a list here, since file(STRINGS) joins
# those from a bracket to the next, such as an entry's "[0, 1)". Each
# message starts with a blank, which keeps CMake from wrapping it and from
# running the trailer's two blanks into one.
file(READ ${cassa_changelog} cassa_text)
string(REGEX REPLACE "[][]" "_" cassa_text "${cassa_text}")
string(REPLACE ";" "\\;" cassa_text "${cassa_text}")
string(REGEX REPLACE "\n$" "" cassa_text "${cassa_text}")
string(REPLACE "\n" ";" cassa_lines "${cassa_text}")
set(cassa_number 0)
set(cassa_headings 0)
unset(cassa_trailer)
foreach(cassa_line IN LISTS cassa_lines)
    math(EXPR cassa_number "${cassa_number} + 1")
    if(cassa_line MATCHES "^ -- ")
        set(cassa_trailer "${cassa_line}")
        break()
    elseif(cassa_line MATCHES "^[^ \t]")
        math(EXPR cassa_headings "${cassa_headings} + 1")
        if(cassa_headings EQUAL 2)
            break()
        endif()
    endif()
endforeach()
set(cassa_example "dch writes it \" -- Name <address>  Thu, 24 Dec 2026 21:15:00 +0000\"")
if(NOT DEFINED cassa_trailer)
    message(FATAL_ERROR " ${cassa_changelog}:${cassa_number}: the newest entry has no trailer; ${cassa_example}")
endif()
set(cassa_months January February March April May June July August September October November December)
set(cassa_abbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(JOIN cassa_abbreviations "|" cassa_month)
if(NOT cassa_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9][0-9]?) (${cassa_month}) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR " ${cassa_changelog}:${cassa_number}: the newest entry's trailer has no date that the "
                        "manuals can give, \"${cassa_trailer}\"; ${cassa_example}")
endif()
set(cassa_year ${CMAKE_MATCH_3})
# As a number: mdoc writes the 3rd as 3, not as the changelog's 03.
math(EXPR cassa_day "${CMAKE_MATCH_1}")
list(FIND cassa_abbreviations ${CMAKE_MATCH_2} cassa_month)
list(GET cassa_months ${cassa_month} cassa_month_name)
set(CASSA_DATE "${cassa_month_name} ${cassa_day}, ${cassa_year}")
math(EXPR cassa_month "${cassa_month} + 1")
if(cassa_month LESS 10)
    set(cassa_month 0${cassa_month})
endif()
if(cassa_day LESS 10)
    set(cassa_day 0${cassa_day})
endif()
set(CASSA_DATE_NUMBERS "${cassa_year}-${cassa_month}-${cassa_day}")
