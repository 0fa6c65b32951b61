# SPDX-License-Identifier: MIT
# The newest entry of doc/changelog (Debian's format), read as
# dpkg-parsechangelog reads it, so that building needs no dpkg. A release is
# its version and its entry: the manuals are dated by that entry, and a test
# holds the entry's version to the project's (tests/shipped/texts.py).
# Included, it sets
#   CASSA_CHANGELOG_VERSION  the entry's version, 1.4.0
#   CASSA_CHANGELOG_DISTRIBUTION  where it goes, unstable (UNRELEASED, never)
#   CASSA_CHANGELOG_MAINTAINER    who signed it: cassa developers <cassa@example.org>
#   CASSA_CHANGELOG_DATE     its date as written, dpkg's Date: Thu, 24 Dec 2026 21:15:00 +0000
#   CASSA_DATE               that day as mdoc's .Dd writes it: December 24, 2026
#   CASSA_DATE_NUMBERS       and as year, month and day: 2026-12-24
# and configures again when the changelog changes. Run as a script, it
# prints them as fields, dpkg's Version:, Distribution:, Maintainer: and
# Date:, and Cassa-Date: and Cassa-Date-Numbers:
#   cmake [-DCHANGELOG=FILE] -P cmake/changelog.cmake
# A changelog whose newest entry cannot be read stops either, naming its line.
if(NOT CHANGELOG)
    set(CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../doc/changelog)
endif()
get_filename_component(CHANGELOG ${CHANGELOG} ABSOLUTE)
if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CHANGELOG})
endif()
file(READ ${CHANGELOG} cassa_changelog)

# dpkg's expressions for an entry's heading and trailer, held to the form
# that dch writes: a week day, single blanks and an abbreviated month.
set(cassa_heading "^[A-Za-z0-9_][-+0-9A-Za-z.]* \\(([^() \t]+)\\)[ \t]+([-+0-9A-Za-z.]+([ \t]+[-+0-9A-Za-z.]+)*);")
# The months in full, as mdoc writes them; the changelog's are their first
# three letters.
set(cassa_months_in_full January February March April May June July
                         August September October November December)
set(cassa_months "")
foreach(cassa_month IN LISTS cassa_months_in_full)
    string(SUBSTRING ${cassa_month} 0 3 cassa_month)
    list(APPEND cassa_months ${cassa_month})
endforeach()
list(JOIN cassa_months "|" cassa_month)
set(cassa_trailer "^ -- (.* <.*>)  ((Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9][0-9]?) (${cassa_month}) ([0-9][0-9][0-9][0-9]) [0-9][0-9]?:[0-9][0-9]:[0-9][0-9] [-+][0-9][0-9][0-9][0-9])[ \t]*$")

# Line by line, to the newest entry's trailer: the changelog's semicolons
# would split it as a CMake list.
set(cassa_number 0)
unset(CASSA_CHANGELOG_VERSION)
while(NOT DEFINED CASSA_CHANGELOG_DATE)
    if(cassa_changelog STREQUAL "")
        message(FATAL_ERROR "${CHANGELOG}:${cassa_number}: the newest entry has no trailer, "
                            "\" -- Name <address>  Thu, 24 Dec 2026 21:15:00 +0000\"")
    endif()
    math(EXPR cassa_number "${cassa_number} + 1")
    string(FIND "${cassa_changelog}" "\n" cassa_end)
    if(cassa_end EQUAL -1)
        set(cassa_line "${cassa_changelog}")
        set(cassa_changelog "")
    else()
        string(SUBSTRING "${cassa_changelog}" 0 ${cassa_end} cassa_line)
        math(EXPR cassa_end "${cassa_end} + 1")
        string(SUBSTRING "${cassa_changelog}" ${cassa_end} -1 cassa_changelog)
    endif()
    if(NOT DEFINED CASSA_CHANGELOG_VERSION)
        if(cassa_line MATCHES "${cassa_heading}")
            set(CASSA_CHANGELOG_VERSION ${CMAKE_MATCH_1})
            string(REGEX REPLACE "[ \t]+" " " CASSA_CHANGELOG_DISTRIBUTION "${CMAKE_MATCH_2}")
        elseif(cassa_line MATCHES "[^ \t]")
            message(FATAL_ERROR "${CHANGELOG}:${cassa_number}: expected the newest entry's heading, "
                                "\"cassa (VERSION) unstable; urgency=medium\", not: ${cassa_line}")
        endif()
    elseif(cassa_line MATCHES "^ --")
        if(NOT cassa_line MATCHES "${cassa_trailer}")
            message(FATAL_ERROR "${CHANGELOG}:${cassa_number}: expected the newest entry's trailer, "
                                "\" -- Name <address>  Thu, 24 Dec 2026 21:15:00 +0000\", not: ${cassa_line}")
        endif()
        set(CASSA_CHANGELOG_MAINTAINER "${CMAKE_MATCH_1}")
        set(CASSA_CHANGELOG_DATE "${CMAKE_MATCH_2}")
        list(FIND cassa_months ${CMAKE_MATCH_5} cassa_index)
        list(GET cassa_months_in_full ${cassa_index} cassa_month)
        # As a number: mdoc writes the 3rd as 3, not as the changelog's 03.
        math(EXPR cassa_day "${CMAKE_MATCH_4}")
        set(CASSA_DATE "${cassa_month} ${cassa_day}, ${CMAKE_MATCH_6}")
        # Two digits each: the last two of 101 to 112, and of 101 to 131.
        math(EXPR cassa_month "${cassa_index} + 101")
        math(EXPR cassa_day "${cassa_day} + 100")
        string(SUBSTRING ${cassa_month} 1 2 cassa_month)
        string(SUBSTRING ${cassa_day} 1 2 cassa_day)
        set(CASSA_DATE_NUMBERS "${CMAKE_MATCH_6}-${cassa_month}-${cassa_day}")
    elseif(cassa_line MATCHES "${cassa_heading}")
        message(FATAL_ERROR "${CHANGELOG}:${cassa_number}: a heading within the newest entry, "
                            "before its trailer: ${cassa_line}")
    endif()
endwhile()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo
        "Version: ${CASSA_CHANGELOG_VERSION}\nDistribution: ${CASSA_CHANGELOG_DISTRIBUTION}\nMaintainer: \
${CASSA_CHANGELOG_MAINTAINER}\nDate: ${CASSA_CHANGELOG_DATE}\nCassa-Date: ${CASSA_DATE}\nCassa-Date-Numbers: \
${CASSA_DATE_NUMBERS}")
endif()
