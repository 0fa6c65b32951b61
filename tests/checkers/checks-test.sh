#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The helpers of checks.sh, tried on what they must reject: a helper that
# passed one of these would let a check pass on nothing. A few that they
# must accept show that they are not simply always false.
#   tests/checkers/checks-test.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/checks.sh

# lacks WHAT TOOL...: a part that needs a tool which a fresh machine lacks
# is left out where one is missing, saying so with its package.
lacks() {
    local what=$1 why
    shift
    why=$(cmake -P cmake/presets.cmake missing "$@") || { echo "FAIL: cannot tell whether $* are there"; exit 1; }
    [ -n "$why" ] || return 1
    echo "skipped: $what, since $(paste -sd ';' <<<"$why" | sed 's/;/; /g')"
}

# check and summary themselves, tried without going through them: a check
# that always passed, or a summary that always succeeded or looked only at
# the passes, would hide every failure below and in check-dist. Each run of
# checks (each named after what it runs), the closing line and its status.
while IFS='|' read -r commands line status; do
    out=$(for command in $commands; do check "$command" "$command"; done; summary "that")
    got=$?
    shown=$(for command in $commands; do [ "$command" = true ] && echo "ok: true" || echo "FAIL: false"; done)
    [ "$got" = "$status" ] && [[ $out == *"that: $line"* ]] && [ "$(grep -E '^(ok|FAIL): ' <<<"$out")" = "$shown" ] ||
        { printf 'FAIL: checks that run %s should show\n%s\nthen "that: %s", and summary end with status %s;\n' \
                 "$commands" "$shown" "$line" "$status"
          printf 'got status %s and:\n%s\n' "$got" "$out"; exit 1; }
done <<'END'
false|0 passed, 1 failed|1
true false true|2 passed, 1 failed|1
true|1 passed, 0 failed|0
true true|2 passed, 0 failed|0
END
# And the status of check itself, which a check that builds on another reads.
while read -r command status; do
    (check "$command" "$command" >/dev/null)
    got=$?
    [ "$got" = "$status" ] ||
        { echo "FAIL: a check that runs $command should end with status $status; got $got"; exit 1; }
done <<'END'
false 1
true 0
END

# A failure shows all that its command wrote: what was expected often comes
# first, and a long output after it would push it out of a shortened one.
out=$(check "a long output" bash -c 'echo "expected: the first line"; seq 100; exit 1')
[[ $out == *"expected: the first line"*"    100"* ]] ||
    { printf 'FAIL: a check that fails should show all its output, its first line too; showed:\n%s\n' "$out"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
missing=$work/missing
printf 'a\r\nb\r\n' > "$work/crlf"
printf 'a\r\nb\n' > "$work/lf"
printf '\xef\xbb\xbfperch\xc3\xa9\r\n' > "$work/marked"
printf 'perch\xc3\xa9\r\n' > "$work/unmarked"
printf '\xef\xbb\xbfperch\xe9\r\n' > "$work/latin1"

# rejects WHAT COMMAND...: COMMAND must fail; accepts WHAT COMMAND...: pass.
rejects() { local what=$1; shift; check "rejects $what" bash -c '! "$@"' - "$@"; }
accepts() { local what=$1; shift; check "accepts $what" "$@"; }
# Helpers run in the bash -c above, so they are passed along.
export -f ends readable crlf marked_utf8 width fits loader static dynamic listed_as quotes lines_of titles \
          translated_titles italian_header at_top names_folder listing tests_run same_files shipped archives entries \
          fortified canary check lint_manuals

rejects "a line that only holds the text" \
        ends with 0 "apt-get install cmake" echo "cmake not found: apt-get install cmake-data"
rejects "the right line with another status" ends with 2 "done" bash -c 'echo done; exit 1'
rejects "the right status without the line" ends with 0 "done" true
accepts "the line among others, blanks around it" ends with 0 "done" printf 'first\n  done \nlast\n'
accepts "the first line of a long output" ends with 0 "done" bash -c 'echo done; seq 100000'

rejects "a missing file as CR LF" crlf "$missing"
rejects "a line without CR" crlf "$work/lf"
accepts "CR LF line ends" crlf "$work/crlf"

rejects "a missing file as UTF-8 with a mark" marked_utf8 "$missing"
rejects "UTF-8 without a mark" marked_utf8 "$work/unmarked"
rejects "a mark before Latin-1" marked_utf8 "$work/latin1"
accepts "UTF-8 with a mark" marked_utf8 "$work/marked"

rejects "a missing file as fitting" fits 79 cat "$missing"
rejects "a line one character too wide" fits 5 echo "perché"
accepts "accented letters as one character each" fits 6 echo "perché"

cc -static -o "$work/static" bench/empty.c
rejects "a missing program as static" static "$missing"
rejects "a missing program as dynamic" dynamic "$missing"
rejects "a text file as static" static "$work/crlf"
rejects "a dynamic program as static" static "$(command -v bash)"
rejects "a static program as dynamic" dynamic "$work/static"
accepts "a dynamic program as dynamic" dynamic "$(command -v bash)"
accepts "a static program as static" static "$work/static"

rejects "a list with a line missing" listed_as $'a\nb' echo a
rejects "a list with a line besides" listed_as a printf 'a\nb\n'
rejects "a list with a line twice" listed_as a printf 'a\na\n'
rejects "a list without the line it has twice" listed_as $'a\na' echo a
rejects "the right list from a command that failed" listed_as a bash -c 'echo a; exit 1'
accepts "the same lines in another order" listed_as $'a\nb' printf 'b\na\n'

# A static program hides its hardening in its code: one built without
# -D_FORTIFY_SOURCE calls no checked function.
printf '#include <unistd.h>\nint main(int n, char **) { char b[16]; return read(0, b, n) < 0; }\n' > "$work/read.c"
cc -static -O2 -o "$work/unfortified" "$work/read.c" &&
    cc -static -O2 -D_FORTIFY_SOURCE=2 -o "$work/fortified" "$work/read.c"
rejects "a static program built without -D_FORTIFY_SOURCE as fortified" fortified objdump "$work/unfortified"
rejects "a missing program as fortified" fortified objdump "$missing"
accepts "a static program built with -D_FORTIFY_SOURCE=2 as fortified" fortified objdump "$work/fortified"

# A canary in the program's own first function, not anywhere: the static C
# library's functions check canaries of their own.
printf 'int puts(const char *);\nint main(int n, char **v) { char b[64]; b[n] = 1; return puts(v[b[n]]); }\n' \
    > "$work/guard.c"
for kind in guarded unguarded; do
    flag=-fstack-protector-all
    [ "$kind" = guarded ] || flag=-fno-stack-protector
    cc -static -O2 "$flag" -o "$work/$kind" "$work/guard.c" && strip -o "$work/$kind-stripped" "$work/$kind"
done
accepts "a static program whose own first function checks a canary" \
        canary "$work/guarded" "$work/guarded-stripped" strip objdump main
rejects "a static program whose own first function checks none, though the C library's do" \
        canary "$work/unguarded" "$work/unguarded-stripped" strip objdump main
rejects "a shipped program that is not the built one stripped" \
        canary "$work/guarded" "$work/unguarded-stripped" strip objdump main

# The one reading of tests/shipped/shipped.txt, for check-dist and ways-in.sh:
# a list of two archives, and lists that are wrong in one way each.
printf '%s\n' '# what ships' '' 'cassa-VERSION.tar.gz  drwxr-xr-x  root/root  cassa-VERSION/' \
       'cassa-VERSION.tar.gz  -rw-r--r--  root/root  cassa-VERSION/LICENSE' 'cassa-VERSION.zip  -rw-r--r--  -  LICENSE.txt' \
       > "$work/shipped"
printf '# nothing ships\n\n' > "$work/comments"
sed '$s/  -  /  /' "$work/shipped" > "$work/unowned"
rejects "a list without a version" archives "" "$work/shipped"
rejects "a missing list" archives 1.0 "$missing"
rejects "a list that names no archive" archives 1.0 "$work/comments"
rejects "a list with a line that lacks a field" shipped 1.0 "$work/unowned"
rejects "entries of an archive that the list does not name" entries 1.0 cassa-1.0.deb "$work/shipped"
rejects "entries from a missing list" entries 1.0 cassa-1.0.zip "$missing"
accepts "each archive once, with its version" listed_as $'cassa-1.0.tar.gz\ncassa-1.0.zip' archives 1.0 "$work/shipped"
accepts "an archive's entries, with the version" \
        listed_as $'drwxr-xr-x root/root cassa-1.0/\n-rw-r--r-- root/root cassa-1.0/LICENSE' \
        entries 1.0 cassa-1.0.tar.gz "$work/shipped"
accepts "the archives of tests/shipped/shipped.txt" bash -c '[ "$(archives 1.0 | wc -l)" -gt 1 ]'

# Every manual page that an archive holds, linted: a tree with a fault in
# the page of one language, then of the other, must fail; a clean one pass.
# Each run of checks closes on a summary, whose status is the whole's.
if ! lacks "lint_manuals, which runs mandoc" mandoc; then
    man_tree() {
        mkdir -p "$work/$1/share/man/man1" "$work/$1/share/man/it/man1"
        printf '.Dd December 24, 2026\n.Dt CASSA 1\n.Os\n.Sh NAME\n.Nm cassa\n.Nd a till\n.Sh DESCRIPTION\n%s\n' \
               "$2" > "$work/$1/share/man/man1/cassa.1"
        printf '.TH CASSA 1 2026-12-24 "cassa 1.4.0" "Manuale dei comandi generali"\n.SH NOME\n%s\n' \
               "$3" > "$work/$1/share/man/it/man1/cassa.1"
    }
    man_tree man-clean "It charges one unit less." 'cassa \- una cassa'
    man_tree man-english "It charges. One unit less." 'cassa \- una cassa'
    man_tree man-italian "It charges one unit less." 'cassa \- una cassa '
    while IFS='|' read -r tree status line failing; do
        out=$(passed=0 failed=0; lint_manuals "$work/$tree" "$work/"; summary "lint")
        got=$?
        [ "$got" = "$status" ] && [[ $out == *"lint: $line"* ]] &&
            [[ -z $failing || $out == *"FAIL: mandoc finds nothing in $failing"* ]] ||
            { printf 'FAIL: lint_manuals on %s should lint both pages, fail %s, and close on "lint: %s", status %s;\n' \
                     "$work/$tree" "${failing:-none}" "$line" "$status"
              printf 'got status %s and:\n%s\n' "$got" "$out"; exit 1; }
    done <<'END'
man-clean|0|2 passed, 0 failed|
man-english|1|1 passed, 1 failed|man-english/share/man/man1/cassa.1
man-italian|1|1 passed, 1 failed|man-italian/share/man/it/man1/cassa.1
END
    rejects "a tree without manual pages" lint_manuals "$work/man-clean/share/man/man1/missing"
fi

# check-dist's own: the texts' quotes, the manuals' titles, the archives'
# listings and the folder that the Windows texts name.
python3 -B tests/check.py --messages > "$work/messages"
# The first word of the first message another, whatever its wording is.
sed '1s/^[^ ]*/&x/' "$work/messages" > "$work/changed"
rejects "a text with a message changed" quotes all cat "$work/changed"
rejects "a missing text as quoting" quotes all cat "$missing"
accepts "a text that quotes every message" quotes all cat "$work/messages"

printf '.Sh NAME\n.Sh SYNOPSIS\n.Ss The free unit\n' > "$work/english"
header='.TH "CASSA" "1" "2026-12-24" "cassa 1.3.0" "Manuale dei comandi generali"'
printf '%s\n.SH "NOME"\n.SH "SINTASSI"\n.SS "Il pezzo in omaggio"\n' "$header" > "$work/italian"
printf '%s\n.SH "NAME"\n.SH "SINTASSI"\n.SS "Il pezzo in omaggio"\n' "$header" > "$work/name"
printf '%s\n.SH "NOME"\n.SH "SINTASSI"\n.SS "The free unit"\n' "$header" > "$work/half"
printf '%s\n.SH "NOME"\n.SH "SINTASSI"\n' "$header" > "$work/short"
printf '.TH "CASSA" "1" "December 24, 2026" "cassa 1.3.0" "Manuale dei comandi generali"\n.SH "NOME"\n' > "$work/dated"
printf '.TH "CASSA" "1" "2026-12-24" "cassa 1.3.0" "General Commands Manual"\n.SH "NOME"\n' > "$work/volume"
rejects "a subsection title left in English" translated_titles "$work/english" "$work/half"
rejects "NAME left in English" translated_titles "$work/english" "$work/name"
rejects "a title missing" translated_titles "$work/english" "$work/short"
rejects "a missing page's titles" translated_titles "$work/english" "$missing"
accepts "the titles translated" translated_titles "$work/english" "$work/italian"
rejects "an mdoc page, whose header is English" italian_header "$work/english"
rejects "a date in English" italian_header "$work/dated"
rejects "the volume in English" italian_header "$work/volume"
rejects "NAME for NOME" italian_header "$work/name"
accepts "an Italian header" italian_header "$work/italian"
gzip -n -c "$work/italian" > "$work/italian.gz" && gzip -n -c "$work/volume" > "$work/volume.gz"
rejects "the volume in English, gzipped" italian_header "$work/volume.gz"
accepts "an Italian header, gzipped" italian_header "$work/italian.gz"
accepts "the titles translated, gzipped" translated_titles "$work/english" "$work/italian.gz"

if ! lacks "at_top, which runs unzip" unzip; then
    python3 -c 'import sys, zipfile
for path, name in (sys.argv[1:3], sys.argv[3:5]):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(name, "")' "$work/nested.zip" folder/cassa.exe "$work/flat.zip" cassa.exe
    echo garbage > "$work/garbage.zip"
    rejects "a zip with a folder" at_top "$work/nested.zip"
    rejects "a file that is no zip" at_top "$work/garbage.zip"
    rejects "a missing zip" at_top "$missing"
    accepts "a zip whose files are at its top" at_top "$work/flat.zip"
fi

mkdir -p "$work/tree/cassa"
: > "$work/tree/cassa/private" && chmod 0600 "$work/tree/cassa/private"
tar -czf "$work/private.tar.gz" --owner=root --group=root -C "$work/tree" cassa
rejects "a file of mode 0600 as 0644 in a tarball" \
        listed_as $'drwxr-xr-x root/root cassa/\n-rw-r--r-- root/root cassa/private' listing "$work/private.tar.gz"
if ! lacks "a zip's listing, which runs zip and unzip" zip unzip; then
    (cd "$work/tree" && zip -q -X "$work/private.zip" cassa/private)
    rejects "a file of mode 0600 as 0644 in a zip" listed_as '-rw-r--r-- - cassa/private' listing "$work/private.zip"
fi
rejects "a file that is not an archive" listing "$work/crlf"
accepts "a tarball's modes and owners" \
        listed_as "$(find "$work/tree/cassa" -maxdepth 0 -printf '%M root/root cassa/')"$'\n-rw------- root/root cassa/private' \
        listing "$work/private.tar.gz"

folder=cassa-1.2.0-windows-i686
printf 'in %s\\%s, from %s.zip.\r\n' "$folder" "$folder" "$folder" > "$work/names-zip"
printf 'in %s, then cassa-1.2.0-win32.\r\n' "$folder" > "$work/names-other"
printf 'in cassa-1.2.0~snapshot-windows-i686.\r\n' > "$work/names-snapshot"
rejects "another name beside the folder's" names_folder "$folder" "$work/names-other"
rejects "a snapshot's folder for the release's" names_folder "$folder" "$work/names-snapshot"
rejects "a text that names no folder" names_folder "$folder" "$work/crlf"
accepts "the folder and its zip" names_folder "$folder" "$work/names-zip"

# The tests that check-dist runs on each shipped program: CTest trees of a
# test for each command, the program given last.
ctest_tree() {
    local tree=$work/$1 program i=0
    shift
    mkdir -p "$tree"
    for program in "$@"; do
        i=$((i + 1))
        printf 'add_test([=[test %s]=] "/usr/bin/python3" "check.py" "--" "%s")\n' "$i" "$program"
    done > "$tree/CTestTestfile.cmake"
}
ctest_tree wine "Z:$work/bin/cassa.exe" "$work/bin/cassa.exe" "$work/bin/cassa-parent.exe"
ctest_tree built "$work/bin/tests/cassa" "$work/bin/tests/cassa"
ctest_tree both "$work/bin/cassa" "$work/bin/tests/cassa"
ctest_tree none "$work/bin/cassa-parent.exe" "$work/bin/cassa.txt"
ctest_tree compared "Z:$work/bin/cassa.exe" "$work/release/cassa"
ctest_tree reference "$work/release/cassa"
rejects "tests of the program built in their tree" tests_run "$work/bin/cassa" "$work/built"
rejects "tests of that program besides the shipped one" tests_run "$work/bin/cassa" "$work/both"
rejects "tests of that program besides the shipped one, whatever the reference" \
        tests_run "$work/bin/cassa" "$work/both" "$work/release/cassa"
rejects "tests that run no cassa" tests_run "$work/bin/cassa" "$work/none"
rejects "tests that run only the reference" tests_run "$work/bin/cassa.exe" "$work/reference" "$work/release/cassa"
rejects "a tree that holds no tests" tests_run "$work/bin/cassa" "$missing"
accepts "tests of the shipped program alone, under Wine too" tests_run "$work/bin/cassa.exe" "$work/wine"
accepts "tests of the shipped program compared with a reference" \
        tests_run "$work/bin/cassa.exe" "$work/compared" "$work/release/cassa"

# CI's builds of the release, compared: folders that each differ from the
# first in one way.
while read -r dist change; do
    mkdir "$work/$dist" &&
        (cd "$work/$dist" && echo tarball > cassa-1.tar.gz && echo zip > cassa-1.zip && echo sums > SHA256SUMS &&
         eval "$change")
done <<'END'
dist        :
same        :
zip         echo other > cassa-1.zip; echo other > SHA256SUMS
sums        echo other > SHA256SUMS
lacking     rm cassa-1.zip
besides     echo deb > cassa_1.deb
unsummed    rm SHA256SUMS
END
check "rejects an archive that differs, named before the sums" \
      ends with 1 "cassa-1.zip differs between $work/dist and $work/zip" same_files "$work/dist" "$work/zip"
check "rejects sums that differ" ends with 1 "SHA256SUMS differs between $work/dist and $work/sums" \
      same_files "$work/dist" "$work/sums"
rejects "a folder that lacks an archive" same_files "$work/dist" "$work/lacking"
rejects "a folder with an archive besides" same_files "$work/dist" "$work/besides"
rejects "folders without SHA256SUMS" same_files "$work/unsummed" "$work/unsummed"
rejects "a missing folder" same_files "$missing" "$work/dist"
accepts "folders of the same files and bytes" same_files "$work/dist" "$work/same"

summary "checks-test"
