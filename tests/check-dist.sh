#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What ships is what was tested: after make dist, each archive is checked and
# unpacked, and the tests run on each program taken out of it.
#   tests/check-dist.sh [JOBS]
set -uo pipefail
cd "$(dirname "$0")/.."
source tests/checks.sh
jobs=${1:-2}

deb=$(echo build/dist/cassa_*_amd64.deb)
version=${deb#build/dist/cassa_}
version=${version%_amd64.deb}
root=$PWD/build/shipped
linux=$root/linux/cassa-$version-linux-x86_64
aarch64=$root/aarch64/cassa-$version-linux-aarch64
debian=$root/deb
windows=$root/win32/cassa-$version-windows-i686

check "SHA256SUMS holds the archives' sums" bash -c 'cd build/dist && sha256sum --quiet -c SHA256SUMS'
check "lintian finds nothing in the Debian package" lintian --fail-on error,warning "$deb"

rm -rf "$root" && mkdir -p "$root"/{linux,aarch64,deb,win32}
tar -xzf "build/dist/cassa-$version-linux-x86_64.tar.gz" -C "$root/linux"
tar -xzf "build/dist/cassa-$version-linux-aarch64.tar.gz" -C "$root/aarch64"
dpkg-deb -x "$deb" "$debian"
unzip -q "build/dist/cassa-$version-windows-i686.zip" -d "$root/win32"

# Both manuals in every archive: lint-clean, 80 columns at most on a
# console (man at MANWIDTH=80, the Windows texts under 80 characters), and a
# footer that names this version, not groff's "BSD".
pages=("$linux/share/man" "$aarch64/share/man" "$debian/usr/share/man")
for folder in "${pages[@]}"; do
    for page in "$folder"/man1/cassa.1* "$folder"/it/man1/cassa.1*; do
        check "mandoc finds nothing in ${page#$root/}" mandoc -Tlint -Wwarning "$page"
    done
done
width() { LC_ALL=C.UTF-8 wc -L | sed 's/ .*//'; }
fits() {  # fits LIMIT COMMAND...: no line that COMMAND writes is wider than LIMIT
    local limit=$1 widest
    shift
    widest=$("$@" | width)
    [ "$widest" -le "$limit" ] || { echo "a line of $widest columns"; "$@" | LC_ALL=C.UTF-8 awk -v l="$limit" 'length > l'; return 1; }
}
shown() { MANPATH=$1 MANWIDTH=80 man -L "$2" cassa 2>&1 | col -b; }
footer() { shown "$@" | tail -n 1; }
for folder in "${pages[@]}"; do
    for page in en=man1 it=it/man1; do
        language=${page%%=*}
        check "man -L $language finds ${folder#$root/}/${page#*=}/cassa.1" \
              ends with 0 "$folder/${page#*=}/cassa.1" env MANPATH="$folder" man -L "$language" -w cassa
        check "man -L $language shows it in 80 columns" fits 80 shown "$folder" "$language"
        check "its footer names cassa $version" ends with 0 "cassa $version" footer "$folder" "$language"
    done
done
# Notepad's: CR LF line ends, and UTF-8 with a byte-order mark for the accents.
crlf() { ! grep -qaE $'(^|[^\r])$' "$1"; }
marked_utf8() { [ "$(head -c 3 "$1" | od -An -tx1)" = " ef bb bf" ] && iconv -f UTF-8 -t UTF-8 "$1" >/dev/null; }
lines_of() { tr -d '\r' < "$1" | sed $'1s/^\xef\xbb\xbf//'; }
for text in README.txt LEGGIMI.txt; do
    check "${windows#$root/}/$text has CR LF line ends" crlf "$windows/$text"
    check "${windows#$root/}/$text has no line over 79 characters" fits 79 lines_of "$windows/$text"
done
check "${windows#$root/}/LEGGIMI.txt is UTF-8 with a byte-order mark" marked_utf8 "$windows/LEGGIMI.txt"
check "${windows#$root/}/LEGGIMI.txt is in Italian" ends with 0 "Prompt dei comandi" lines_of "$windows/LEGGIMI.txt"

# The tarballs promise a program for any Linux, so it must not need a loader;
# the Debian package's is linked against the system's libraries.
interpreter() { readelf -lW "$1" | grep 'Requesting program interpreter' >/dev/null; }
static() { ! interpreter "$1"; }
for program in "$linux/bin/cassa" "$aarch64/bin/cassa"; do
    check "${program#$root/} is static" static "$program"
done
check "${debian#$root/}/usr/bin/cassa is linked dynamically" interpreter "$debian/usr/bin/cassa"

# Hardened as README says. hardening-check reads a dynamic program's
# canary from the functions it imports; control-flow protection is not asked
# for, since Debian 12's start-up files lack its marks.
check "the Debian package's program is hardened" hardening-check --nocfprotection "$debian/usr/bin/cassa"
# A stripped static program shows its canary nowhere, so the build tree's
# unstripped one is read, once the shipped one is shown to be it stripped.
canary() {
    local built=$1 shipped=$2 tools=$3 copy=$root/stripped
    cp "$built" "$copy" && "${tools}strip" "$copy" && cmp "$copy" "$shipped" ||
        { echo "$shipped is not $built stripped"; return 1; }
    "${tools}objdump" -d --disassemble="$4" "$built" | grep '__stack_chk_fail' >/dev/null ||
        { echo "$4 in $built checks no stack canary"; return 1; }
}
check "${linux#$root/}/bin/cassa has a stack canary" canary build/dist-linux/cassa "$linux/bin/cassa" "" main
check "${aarch64#$root/}/bin/cassa has a stack canary" \
      canary build/dist-aarch64/cassa "$aarch64/bin/cassa" aarch64-linux-gnu- main
check "${windows#$root/}/cassa.exe has a stack canary" \
      canary build/dist-win32/cassa.exe "$windows/cassa.exe" i686-w64-mingw32- _main
# Linked statically, libstdc++ and the canary's library included: nothing
# that a Windows machine does not have.
imports() { i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' '; }
check "${windows#$root/}/cassa.exe imports only Windows' own DLLs" \
      ends with 0 "ADVAPI32.dll KERNEL32.dll msvcrt.dll " imports "$windows/cassa.exe"

# The tests of the preset that built each program, on the program as shipped.
tests() {
    local preset=$1 program=$2
    cmake --preset "$preset" -B "${program%/*}/tests" -DCASSA_TEST_PROGRAM="$program" -DCASSA_COMPARE_WITH= &&
        ctest --test-dir "${program%/*}/tests" -j "$jobs" --output-on-failure
}
check "the tests pass on ${linux#$root/}/bin/cassa" tests release "$linux/bin/cassa"
check "the tests pass on ${aarch64#$root/}/bin/cassa" tests aarch64 "$aarch64/bin/cassa"
check "the tests pass on ${debian#$root/}/usr/bin/cassa" tests release "$debian/usr/bin/cassa"
check "the tests pass on ${windows#$root/}/cassa.exe" tests win32 "$windows/cassa.exe"

summary "check-dist"
