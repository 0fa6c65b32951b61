# SPDX-License-Identifier: MIT
# What the shell checks share: sourced by ways-in.sh, check-dist.sh,
# presets-test.sh, the link test and checks-test.sh, which tries each helper
# on what it must reject. Every helper fails when what it reads is missing
# or unreadable, and says which.
#   check WHAT COMMAND...    passes when COMMAND exits 0; a failure shows all its
#                            output, and its status is 1, for the checks that
#                            build on it
#   summary NAME             the closing line, and the status of the whole
#   project_version          the version that CMakeLists.txt gives the project, as
#                            CMake reads it, whatever else project() holds
#   shipped VERSION [FILE]   the lines of tests/shipped/shipped.txt (or FILE), its
#                            comments aside, with VERSION for "VERSION": archive,
#                            mode, owner and path of each file that make dist ships
#   archives VERSION [FILE]  the archives that it lists, each once, in its order
#   entries VERSION ARCHIVE [FILE]
#                            mode, owner and path of each file of ARCHIVE
# Commands for check:
#   ends WITH STATUS LINE COMMAND...
#                            COMMAND ends with STATUS and a line of its output
#                            (both streams), blanks around it aside, is LINE
#   crlf FILE                every line of FILE ends in CR LF
#   marked_utf8 FILE         FILE is UTF-8 and starts with a byte-order mark
#   fits LIMIT COMMAND...    COMMAND succeeds, and no line it writes is wider
#                            than LIMIT characters
#   static FILE, dynamic FILE
#                            FILE is an ELF program that needs no loader, or one
#   listed_as LINES COMMAND...
#                            COMMAND succeeds and writes exactly LINES, in any order
#   quotes all|console COMMAND...
#                            what COMMAND writes quotes the program's messages,
#                            or those of a console of its own (check.py --quotes)
#   translated_titles ENGLISH ITALIAN
#                            the Italian manual's section titles are not the
#                            English ones, and as many (pages gzipped or not)
#   italian_header PAGE      a man(7) page whose header and first section are
#                            Italian, dated as 2026-12-24
#   at_top ZIP               every entry of ZIP is at its top
#   names_folder FOLDER FILE FILE names the zip's FOLDER (or FOLDER.zip, or the
#                            installer FOLDER-setup.exe) and no other
#                            cassa-VERSION... name
#   fortified OBJDUMP PROGRAM
#                            PROGRAM calls glibc's checked functions (such as
#                            __read_chk), as -D_FORTIFY_SOURCE=2 makes it
#   tests_run PROGRAM TREE [REFERENCE]
#                            the tests of the CTest tree TREE run PROGRAM, and
#                            no other cassa but REFERENCE, the program that
#                            they compare it with
#   same_files DIR DIR       two build/dist folders hold the same files, byte
#                            for byte, SHA256SUMS among them
# Checks of their own:
#   lint_manuals TOP [PREFIX]
#                            a check for each manual page under TOP/.../share/man,
#                            of every language, found rather than listed, named
#                            without PREFIX: mandoc finds nothing in it, style
#                            included
# Helpers for those:
#   lines_of FILE            FILE's lines without CR and byte-order mark
#   listing ARCHIVE          mode, owner and path of each entry of a .tar.gz,
#                            .deb or .zip (a zip keeps no owner: -); of an
#                            installer (.exe), the file itself
passed=0 failed=0

check() {
    local what=$1 out
    shift
    if out=$("$@" 2>&1 </dev/null); then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        # All of it: what was expected often comes first, before what was got.
        printf 'FAIL: %s\n%s\n' "$what" "$(printf '%s\n' "$out" | sed 's/^/    /')"
        return 1
    fi
}

summary() {
    echo "$1: $passed passed, $failed failed"
    [ "$failed" = 0 ]
}

# Configuring the release tree writes it into build/release/target.txt.
project_version() {
    cmake --preset release >/dev/null && readable build/release/target.txt &&
        sed -n 's/^version //p' build/release/target.txt | grep . ||
        { echo "project_version: CMake gave no version in build/release/target.txt" >&2; return 1; }
}

shipped() {
    local file=${2:-tests/shipped/shipped.txt}
    [ -n "$1" ] || { echo "shipped: no version to name the archives with" >&2; return 1; }
    readable "$file" || return 1
    awk -v version="$1" -v file="$file" '
        /^#/ || NF == 0 { next }
        NF != 4 { print file ":" NR ": not an archive, a mode, an owner and a path: " $0 > "/dev/stderr"; bad = 1; next }
        { gsub(/VERSION/, version); print $1, $2, $3, $4; listed = 1 }
        END { if (!listed) print file ": lists no archive" > "/dev/stderr"; exit bad || !listed }' "$file"
}

archives() {
    local lines
    lines=$(shipped "$@") || return 1
    awk '!seen[$1]++ {print $1}' <<<"$lines"
}

entries() {
    local lines
    lines=$(shipped "$1" "${3:-}") || return 1
    lines=$(awk -v archive="$2" '$1 == archive {print $2, $3, $4}' <<<"$lines")
    [ -n "$lines" ] || { echo "$2 is not among the archives listed" >&2; return 1; }
    printf '%s\n' "$lines"
}

ends() {
    local status=$2 line=$3 out got
    shift 3
    out=$("$@" 2>&1)
    got=$?
    # No -q: grep would stop reading early, and pipefail would take that for a failure.
    [ "$got" = "$status" ] && sed 's/^[[:space:]]*//; s/[[:space:]]*$//' <<<"$out" | grep -xF -- "$line" >/dev/null &&
        return 0
    printf 'expected exit status %s and a line %q\ngot exit status %s and output:\n%s\n' \
           "$status" "$line" "$got" "$out"
    return 1
}

readable() {
    [ -f "$1" ] && [ -r "$1" ] || { echo "$1: no such file, or not readable" >&2; return 1; }
}

crlf() {
    readable "$1" || return 1
    local bare
    bare=$(grep -naE $'(^|[^\r])$' "$1" | head -n 3)
    [ -z "$bare" ] || { printf '%s: lines that end without CR, such as\n%s\n' "$1" "$bare"; return 1; }
}

marked_utf8() {
    readable "$1" || return 1
    [ "$(head -c 3 "$1" | od -An -tx1)" = " ef bb bf" ] || { echo "$1 does not start with EF BB BF"; return 1; }
    iconv -f UTF-8 -t UTF-8 "$1" >/dev/null
}

# Characters, not bytes: an accented letter is one column.
width() { LC_ALL=C.UTF-8 wc -L | sed 's/ .*//'; }

fits() {
    local limit=$1 out line
    shift
    out=$("$@") || { echo "cannot measure what this writes: $*"; return 1; }
    [ "$(width <<<"$out")" -le "$limit" ] && return 0
    echo "lines wider than $limit characters, each after its width:"
    while IFS= read -r line; do
        [ "$(width <<<"$line")" -le "$limit" ] || printf '%s: %s\n' "$(width <<<"$line")" "$line"
    done <<<"$out"
    return 1
}

# The loader that the ELF program $1 asks for, nothing when it is static.
loader() {
    readable "$1" || return 1
    local headers
    headers=$(readelf --program-headers --wide "$1") || return 1
    [[ $headers == *"Program Headers:"* ]] || { echo "$1 has no program headers"; return 1; }
    sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p' <<<"$headers"
}

static() {
    local needs
    needs=$(loader "$1") || { echo "$needs"; return 1; }
    [ -z "$needs" ] || { echo "$1 needs the loader $needs"; return 1; }
}

dynamic() {
    local needs
    needs=$(loader "$1") || { echo "$needs"; return 1; }
    [ -n "$needs" ] || { echo "$1 is static"; return 1; }
}

listed_as() {
    local expected=$1 got differ
    shift
    got=$("$@") || { echo "failed: $*"; return 1; }
    differ=$(diff <(sort <<<"$expected") <(sort <<<"$got") | sed -n 's/^</missing:/p; s/^>/extra:  /p')
    [ -z "$differ" ] || { printf '%s\n' "$differ"; return 1; }
}

quotes() {
    local which=$1 text
    shift
    text=$("$@") || { echo "failed: $*"; return 1; }
    python3 -B tests/check.py --quotes "$which" /dev/stdin <<<"$text"
}

lines_of() { readable "$1" && tr -d '\r' < "$1" | sed $'1s/^\xef\xbb\xbf//'; }

# The section and subsection titles of an mdoc or a man(7) page, gzipped or not.
titles() { readable "$1" && zcat -f "$1" | sed -n 's/^\.S[hsHS] //p' | tr -d '"'; }

translated_titles() {
    local english italian
    english=$(titles "$1") && italian=$(titles "$2") || return 1
    [ "$(wc -l <<<"$english")" = "$(wc -l <<<"$italian")" ] || { echo "not as many titles"; return 1; }
    paste -d '|' <(echo "$english") <(echo "$italian") | awk -F '|' '$1 == $2 {
        print "left in English: " $1; untranslated = 1 } END { exit untranslated }'
}

# A man(7) page's header in Italian: the volume, the first section NOME,
# and a date that reads alike in any language.
italian_header() {
    local page
    page=$(readable "$1" && zcat -f "$1") || return 1
    grep -E '^\.TH "?CASSA"? "?1"? "?[0-9]{4}-[0-9]{2}-[0-9]{2}"? .*"Manuale dei comandi generali"$' <<<"$page" >/dev/null ||
        { echo "no Italian header: $(grep -m1 -E '^\.(TH|Dd|Dt)' <<<"$page")"; return 1; }
    [ "$(titles "$1" | head -n1)" = NOME ] || { echo "the first section is $(titles "$1" | head -n1), not NOME"; return 1; }
}

# Every entry of a zip at its top, no folder in it.
at_top() {
    local entries
    entries=$(unzip -Z1 "$1") || return 1
    ! grep / <<<"$entries"
}

names_folder() {
    local named
    named=$(lines_of "$2" | grep -oE 'cassa-[0-9][[:alnum:]._~+-]*[[:alnum:]]' | sort -u)
    [ -n "$named" ] || { echo "names no folder"; return 1; }
    named=$(grep -vxF -e "$1" -e "$1.zip" -e "$1-setup.exe" <<<"$named")
    [ -z "$named" ] || { printf 'names %s, not only %s\n' "$named" "$1"; return 1; }
}

# A static program shows what it calls only in its code: a checked call is
# the mark of -D_FORTIFY_SOURCE, which hardening-check reads in a dynamic
# program's imports.
# A stripped static program shows its canary nowhere, so the build tree's
# unstripped one is read, once the shipped one is shown to be it stripped;
# and only the program's own first function, since the C library's check
# canaries of their own.
canary() {
    local built=$1 shipped=$2 strip=$3 objdump=$4 start=$5 copy code
    readable "$built" && readable "$shipped" || return 1
    copy=$(mktemp) || return 1
    cp "$built" "$copy" && "$strip" "$copy" && cmp -s "$copy" "$shipped" ||
        { echo "$shipped is not $built stripped by $strip"; rm -f "$copy"; return 1; }
    rm -f "$copy"
    code=$("$objdump" -d --disassemble="$start" "$built") || return 1
    grep -F "<$start>:" <<<"$code" >/dev/null || { echo "$objdump finds no $start in $built"; return 1; }
    grep '__stack_chk_fail' <<<"$code" >/dev/null || { echo "$start in $built checks no stack canary"; return 1; }
}

fortified() {
    local code calls
    readable "$2" || return 1
    code=$("$1" -d "$2") || { echo "$1 cannot read $2"; return 1; }
    calls=$(grep -oE '<__[A-Za-z0-9_]+_chk(@plt)?>' <<<"$code" | sort -u)
    [ -n "$calls" ] || { echo "$2 calls no checked function, such as __read_chk: it was built without" \
                              "-D_FORTIFY_SOURCE=2 (CMakeLists.txt's hardening flags)"; return 1; }
}

# Every page, the Italian ones too: none may be left out by its folder.
lint_manuals() {
    local pages page
    pages=$(find "$1" -path '*/share/man/*' -type f | sort)
    [ -n "$pages" ] || { check "$1 holds manual pages under share/man" false; return 1; }
    for page in $pages; do
        check "mandoc finds nothing in ${page#${2:-}}, style included" mandoc -Tlint -Wstyle "$page"
    done
}

# A cassa is any argument of a test's command that ends in /cassa or
# /cassa.exe, Wine's Z: aside; the tests of the tree may run only PROGRAM,
# and REFERENCE where one is given.
tests_run() {
    local tests
    tests=$(ctest --test-dir "$2" --show-only=json-v1) || { echo "ctest cannot list the tests of $2"; return 1; }
    python3 -B -c '
import json, os, sys
program, reference = sys.argv[1], sys.argv[2]
run = {arg.removeprefix("Z:") for test in json.load(sys.stdin)["tests"] for arg in test.get("command", [])
       if os.path.basename(arg) in ("cassa", "cassa.exe")}
if program not in run or run - {program, reference}:
    sys.exit("the tests run %s; they should run %s%s" % (", ".join(sorted(run)) or "no cassa", program,
                                                         ", compared with " + reference if reference else " alone"))' \
        "$1" "${3:-}" <<<"$tests"
}

# The archives first, so that a difference names the archive, not the sums.
same_files() {
    local file
    [ -f "$1/SHA256SUMS" ] && [ -f "$2/SHA256SUMS" ] || { echo "$1 or $2 holds no SHA256SUMS"; return 1; }
    listed_as "$(ls "$1")" ls "$2" || { echo "so $2 holds other files than $1"; return 1; }
    for file in $(ls "$1" | grep -vx SHA256SUMS) SHA256SUMS; do
        cmp -s "$1/$file" "$2/$file" || { echo "$file differs between $1 and $2"; return 1; }
    done
}

listing() {
    readable "$1" || return 1
    case $1 in
        *.tar.gz) tar -tvzf "$1" | awk '{print $1, $2, $NF}' ;;
        *.deb) dpkg-deb -c "$1" | awk '{print $1, $2, $NF}' ;;
        *.zip) unzip -Z "$1" | awk '/^[-d][-rwx][-rwx][-rwx]/ {print $1, "-", $NF}' ;;
        *.exe) stat -c '%A - %n' "$1" | sed 's, [^ ]*/, ,' ;;
        *) echo "$1: not an archive that make dist makes"; return 1 ;;
    esac
}
