#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What ships is what was tested: after make dist, each archive is checked and
# unpacked, and the tests run on each program taken out of it. Each package
# preset's tree says what it packaged and with which tools, in
# build/PRESET/target.txt (CMakeLists.txt gives its keys); the tests are
# those of the test preset that CMakePresets.json says it is "tested by".
#   tests/shipped/check-dist.sh [JOBS]
# CASSA_BUILD=FOLDER reads FOLDER in place of build/ (checks-test.sh gives it
# one with faults, which must fail it).
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/checks.sh
jobs=${1:-2}
build=${CASSA_BUILD:-build}

version=$(project_version)
[ -f "$build/dist/SHA256SUMS" ] || { echo "check-dist: $build/dist/ holds no release: run make dist first" >&2; exit 1; }
presets=$(cmake -P cmake/presets.cmake packaged) || exit 1

# What each archive must hold, from tests/shipped/shipped.txt.
archives=$(archives "$version") || exit 1
summed() { readable "$1" && awk '{print $2}' "$1"; }
check "$build/dist/ holds the archives of cassa $version and SHA256SUMS, nothing else" \
      listed_as "$archives"$'\nSHA256SUMS' ls "$build/dist"
check "SHA256SUMS lists each archive once" listed_as "$archives" summed "$build/dist/SHA256SUMS"
check "SHA256SUMS holds the archives' sums" bash -c 'cd "$0/dist" && sha256sum --quiet --strict -c SHA256SUMS' "$build"
for archive in $archives; do
    check "$archive holds its files of tests/shipped/shipped.txt, with their modes and owners" \
          listed_as "$(entries "$version" "$archive")" listing "$build/dist/$archive"
done

# What the texts quote of the program is what it writes: the messages that
# the tests hold the programs to, each found in each text (check.py --quotes).
check "README.md quotes the program's messages as it writes them" quotes all lines_of README.md

# KEY's value in PRESET's target.txt; described says that each key is there
# once, with a value of its kind (an installer and manuals only where they are).
value() { sed -n "s/^$2 //p" "$build/$1/target.txt"; }
described() {
    local file=$build/$1/target.txt key problems=""
    readable "$file" || return 1
    for key in archive folder program linked built start strip objdump publisher install-folder bits; do
        [ "$(grep -c "^$key [^ ]" "$file")" = 1 ] || problems+="names no $key, or more than one"$'\n'
    done
    [[ $(value "$1" linked) =~ ^(static|dynamic)$ ]] || problems+="linked is neither static nor dynamic"$'\n'
    [[ $(value "$1" bits) =~ ^(32|64)$ ]] || problems+="bits is neither 32 nor 64"$'\n'
    [[ $(value "$1" start) =~ ^[A-Za-z_][A-Za-z0-9_]*$ ]] || problems+="start names no function"$'\n'
    [ -z "$(value "$1" installer)" ] || grep -q "^system [^ ]" "$file" ||
        problems+="names an installer, and no system that its manifests must name"$'\n'
    for key in strip objdump; do
        [ -x "$(value "$1" $key)" ] || problems+="its $key is no program"$'\n'
    done
    [ -z "$problems" ] || { printf '%s:\n%s' "$file" "$problems"; return 1; }
}

# What CPack said it made, in make dist's log of the preset, is what
# target.txt names.
made() {
    local log=$build/$1.log
    readable "$log" || return 1
    listed_as "$(for file in $(value "$1" archive) $(value "$1" installer); do echo "$(realpath "$build")/dist/$file"; done)" \
              sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' "$log"
}

# An archive unpacked by its kind into TREE, so that its files are in TOP.
# A zip into a folder named after it, as File Explorer's Extract All does.
unpack() {
    local archive=$build/dist/$1 tree=$2 top=$3
    readable "$archive" || return 1
    case $archive in
        *.tar.gz) tar -xzf "$archive" -C "$tree" ;;
        *.deb) dpkg-deb -x "$archive" "$top" ;;
        *.zip) unzip -q "$archive" -d "$top" ;;
        *) echo "$archive: not an archive that check-dist can unpack"; return 1 ;;
    esac || return 1
    [ -d "$top" ] || { echo "$archive unpacked into no ${top#$tree/}"; return 1; }
}

# Every manual that an archive holds lint-clean, each found rather than
# listed, so that none is left out; both under its manuals' folder, 80
# columns at most on a console (man at MANWIDTH=80), a footer that names
# this version, not groff's "BSD", and the Italian one in Italian.
shown() { MANPATH=$1 MANWIDTH=80 man -L "$2" cassa 2>&1 | col -b; }
footer_names() {
    local footer
    footer=$(shown "$2" "$3" | tail -n 1) || return 1
    [[ $footer == "cassa $1"[[:space:]]* ]] || { echo "the footer reads: $footer"; return 1; }
}
rendered() { readable "$1" && mandoc -Tutf8 "$1" | col -b; }
manuals() {
    local top=$1 manuals=$1/$2 page language file english italian
    lint_manuals "$top" "$root/"
    for page in en=man1 it=it/man1; do
        language=${page%%=*} file=$(echo "$manuals/${page#*=}/cassa.1"*)
        check "man -L $language finds ${file#$root/}" ends with 0 "$file" env MANPATH="$manuals" man -L "$language" -w cassa
        check "man -L $language shows ${file#$root/} in 80 columns" fits 80 shown "$manuals" "$language"
        check "${file#$root/}'s footer names cassa $version" footer_names "$version" "$manuals" "$language"
        check "${file#$root/} quotes the program's messages as it writes them" quotes all rendered "$file"
        [ "$language" = en ] && english=$file || italian=$file
    done
    check "${italian#$root/}'s titles are Italian" translated_titles "$english" "$italian"
    check "${italian#$root/}'s header, first section and date are Italian" italian_header "$italian"
}

# The texts beside a Windows program, as Notepad shows them: CR LF line
# ends, and UTF-8 with a byte-order mark for the accents; they name the zip's
# folder, and quote the program, their opening a console of cassa's own.
opening() { lines_of "$1" | sed '/^CASSA(1)/,$d'; }
windows_texts() {
    local archive=$1 top=$2 folder=$3 text
    check "$archive holds its files at its top, so that Extract All makes one folder" at_top "$build/dist/$archive"
    check "${top#$root/}/LICENSE.txt has CR LF line ends" crlf "$top/LICENSE.txt"
    for text in README.txt LEGGIMI.txt; do
        check "${top#$root/}/$text has CR LF line ends" crlf "$top/$text"
        check "${top#$root/}/$text has no line over 79 characters" fits 79 lines_of "$top/$text"
        check "${top#$root/}/$text names the zip's folder and no other" names_folder "$folder" "$top/$text"
        check "${top#$root/}/$text quotes the program's messages as it writes them" quotes all lines_of "$top/$text"
        check "${top#$root/}/$text's opening quotes what a console of cassa's own shows" \
              quotes console opening "$top/$text"
    done
    check "${top#$root/}/LEGGIMI.txt is UTF-8 with a byte-order mark" marked_utf8 "$top/LEGGIMI.txt"
    check "${top#$root/}/LEGGIMI.txt is in Italian" ends with 0 "cassa per Windows" lines_of "$top/LEGGIMI.txt"
}

newest_entry() {
    local changelog
    changelog=$(find "$1" -name changelog.gz -print -quit)
    [ -n "$changelog" ] || { echo "no changelog.gz in $1"; return 1; }
    zcat "$changelog" | dpkg-parsechangelog -l - -S Version
}

imports() {
    readable "$2" && "$1" -p "$2" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' '
}

# The tests of the preset that the package preset is tested by, on the
# program as shipped, linked as it is; a preset compared with the release
# program compares this one with it, as make test-NAME does.
tests() {
    local package=$1 program=$2 static=OFF preset tree=${2%/*}/tests
    preset=$(cmake -P cmake/presets.cmake tested-by "$package") || return 1
    echo "$package is tested by $preset"
    if [ "$3" = static ]; then static=ON; fi
    readable "$program" &&
        cmake --preset "$preset" -B "$tree" -DCASSA_TEST_PROGRAM="$program" -DCASSA_STATIC=$static &&
        cmake --build "$tree" >/dev/null &&
        tests_run "$program" "$tree" "$(sed -n 's/^CASSA_COMPARE_WITH:FILEPATH=//p' "$tree/CMakeCache.txt")" &&
        ctest --test-dir "$tree" -j "$jobs" --output-on-failure
}

root=$(realpath "$build")/shipped
rm -rf "$root"
for preset in $presets; do
    check "$build/$preset/target.txt says what $preset packages" described "$preset" || continue
    archive=$(value "$preset" archive) installer=$(value "$preset" installer) folder=$(value "$preset" folder)
    tree=$root/$preset
    top=$tree/${folder#/} && top=${top%/}
    program=$top/$(value "$preset" program) linked=$(value "$preset" linked)
    mapfile -t systems < <(value "$preset" system)
    check "$preset made $archive${installer:+ and $installer}, as its target.txt says" made "$preset"

    [[ $archive != *.deb ]] || check "lintian finds nothing in $archive" lintian --fail-on error,warning "$build/dist/$archive"
    mkdir -p "$tree"
    check "unpack $archive" unpack "$archive" "$tree" "$top" || continue
    manuals=$(value "$preset" manuals)
    [ -z "$manuals" ] || manuals "$top" "$manuals"
    [[ $archive != *.zip ]] || windows_texts "$archive" "$top" "$folder"
    [[ $archive != *.deb ]] || check "$archive's changelog's newest entry is $version" \
                                     ends with 0 "$version" newest_entry "$top"

    # A tarball promises a program for any Linux, so it must not need a
    # loader; the Debian package's is linked against the system's libraries.
    # A Windows program, linked statically with libstdc++ and the canary's
    # library, needs nothing that a Windows machine does not have.
    if [[ $archive == *.zip ]]; then
        check "${program#$root/} imports only Windows' own DLLs" \
              ends with 0 "ADVAPI32.dll KERNEL32.dll msvcrt.dll" imports "$(value "$preset" objdump)" "$program"
    elif [ "$linked" = static ]; then
        check "${program#$root/} is static" static "$program"
    else
        check "${program#$root/} is linked dynamically" dynamic "$program"
    fi
    # Hardened as README says. hardening-check reads a dynamic program's
    # canary from the functions it imports; control-flow protection is not
    # asked for, since Debian 12's start-up files lack its marks.
    if [ "$linked" = dynamic ]; then
        check "${program#$root/} is hardened" hardening-check --nocfprotection "$program"
    else
        check "${program#$root/} has a stack canary" canary "$(value "$preset" built)" "$program" \
              "$(value "$preset" strip)" "$(value "$preset" objdump)" "$(value "$preset" start)"
        # Once the canary's check has shown it to be the shipped one stripped.
        [[ $archive == *.zip ]] || check "$(value "$preset" built) was built with -D_FORTIFY_SOURCE" \
            fortified "$(value "$preset" objdump)" "$(value "$preset" built)"
    fi

    # The installer, under Wine in a prefix of its own: its version
    # information, what it installs and what its uninstaller leaves
    # (nothing). First installer.py itself, on a stand-in that must fail it.
    [ -z "$installer" ] || check "installer.py rejects an installer that leaves files and a registry value" \
        tests/checkers/installer-test.sh wine "$(value "$preset" icon)" "${systems[@]}"
    [ -z "$installer" ] || check "$installer installs, runs and uninstalls cassa under Wine" \
        /usr/bin/python3 -B tests/shipped/installer.py "$version" "$build/dist/$installer" \
            "$(value "$preset" publisher)" "$(value "$preset" install-folder)" "$(value "$preset" bits)" wine \
            "$(value "$preset" icon)" "${systems[@]}"

    check "the tests that $preset is tested by pass on ${program#$root/}" tests "$preset" "$program" "$linked"
done

summary "check-dist"
