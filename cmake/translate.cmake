# SPDX-License-Identifier: MIT
# The manual pages as they are installed, man(7) both: the English one,
# from ENGLISH (the mdoc page, configured), into ENGLISH_OUT; and the Italian
# page and Windows text, translated by po4a with doc/po/it.po, into
# OUT/cassa.1 and OUT/windows.txt. Every text must have a translation that is
# not fuzzy: a manual that is part English never ships.
#   cmake -DPO4A=... -DMANDOC=... -DSOURCE=<the sources> -DOUT=<folder> -DENGLISH=cassa.mdoc.1
#         -DENGLISH_OUT=cassa.1 -DCASSA_VERSION=1.2.0 "-DCASSA_DATE=December 24, 2026"
#         -DCASSA_DATE_NUMBERS=2026-12-24 -DCASSA_PACKAGE_FILE_NAME=cassa-1.2.0-windows-i686
#         -P translate.cmake
if(NOT PO4A OR NOT MANDOC)
    include(${CMAKE_CURRENT_LIST_DIR}/presets.cmake)
    cassa_require(po4a "to translate the manual")
    cassa_require(mandoc "to give the Italian manual an Italian header")
endif()

# po4a brings the PO file it reads up to date with the English, so it works
# on a copy of doc/, which then shows what the translation lacks, and where
# in the English texts.
set(work ${OUT}/po4a)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${work}/build/po)
file(COPY ${SOURCE}/doc DESTINATION ${work})
# --force: po4a skips outputs newer than their sources, which a copy makes them.
execute_process(COMMAND ${PO4A} --force doc/po4a.cfg WORKING_DIRECTORY ${work}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "po4a failed:\n${log}")
endif()

find_program(MSGATTRIB msgattrib)
foreach(kind IN ITEMS untranslated only-fuzzy)
    execute_process(COMMAND ${MSGATTRIB} --${kind} --no-obsolete ${work}/doc/po/it.po
                    OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
    # What follows the header, if anything does.
    string(FIND "${entries}" "\n\n" header_end)
    if(header_end GREATER -1)
        math(EXPR header_end "${header_end} + 2")
        string(SUBSTRING "${entries}" ${header_end} -1 entries)
        string(APPEND stale "${entries}\n")
    endif()
endforeach()
if(stale)
    message("${stale}")
    message(FATAL_ERROR "The Italian translation is out of date: doc/po/it.po has no translation, "
                        "or a fuzzy one, of the English texts above. Run make translation, translate "
                        "them in doc/po/it.po and remove their fuzzy marks.")
endif()

# po4a writes nothing, and exits 0, for a translation below its threshold.
foreach(name IN ITEMS cassa.1 windows.txt)
    set(translated ${work}/build/po/${name}.it.in)
    if(NOT EXISTS ${translated})
        message(FATAL_ERROR "po4a wrote no Italian ${name}:\n${log}")
    endif()
    configure_file(${translated} ${OUT}/${name} @ONLY)
endforeach()

# mandoc's style check: po4a leaves a blank after a bare .It, and rewraps a
# translation at 76 characters, where mandoc counts each accented letter as
# the eight bytes of its escape and wants 80 at most. Text outside literal
# displays is filled, so perl (po4a's own language) breaks it at blanks.
execute_process(COMMAND perl -CSD -i -ne [[
    $literal = 1 if /^\.Bd -literal/; $literal = 0 if /^\.Ed/;
    s/[ \t]+$//;
    if ($literal || /^[.']/) { print; next }
    chomp; $line = "";
    sub width { my $s = shift; my $n = () = $s =~ /[^\x00-\x7f]/g; length($s) + 7 * $n }
    for $word (split / /) {
        $longer = $line eq "" ? $word : "$line $word";
        if (width($longer) > 80 && $line ne "") { print "$line\n"; $line = $word } else { $line = $longer }
    }
    print "$line\n";
]] ${OUT}/cassa.1 COMMAND_ERROR_IS_FATAL ANY)

# groff's mdoc, Debian 12's at least, heads a page "BSD General Commands
# Manual"; in man(7) the header is the page's own.
execute_process(COMMAND ${MANDOC} -T man ${ENGLISH} OUTPUT_FILE ${ENGLISH_OUT} COMMAND_ERROR_IS_FATAL ANY)

# mdoc names the volume and the first section, and writes the date, in
# English whatever the page's language. mandoc turns the page into man(7),
# where the header is the page's own: the volume and NOME in Italian, and
# the date as year, month and day, which reads alike in any language (and
# is the one other form that mandoc's style check takes).
execute_process(COMMAND ${MANDOC} -T man ${OUT}/cassa.1 OUTPUT_VARIABLE page COMMAND_ERROR_IS_FATAL ANY)
set(header "\n\\.TH \"CASSA\" \"1\" \"([A-Z][a-z]+) ([0-9]+), ([0-9]+)\" (\"[^\"]*\") \"[^\"]*\"\n")
if(NOT page MATCHES "${header}")
    message(FATAL_ERROR "mandoc gave the Italian manual no header .TH \"CASSA\" \"1\" \"Month day, year\"")
endif()
# That date is the changelog's, whose reader gives it so too (CASSA_DATE_NUMBERS).
string(REGEX REPLACE "${header}"
       "\n.TH \"CASSA\" \"1\" \"${CASSA_DATE_NUMBERS}\" \\4 \"Manuale dei comandi generali\"\n" page "${page}")
string(REPLACE "\n.SH \"NAME\"\n" "\n.SH \"NOME\"\n" page "${page}")
file(WRITE ${OUT}/cassa.1 "${page}")
