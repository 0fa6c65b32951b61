#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What ships is what was tested: after make dist, each archive is checked and
# unpacked, and the tests run on each program taken out of it.
#   tests/shipped/check-dist.sh [JOBS]
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/checks.sh
jobs=${1:-2}

version=$(project_version)
[ -f build/dist/SHA256SUMS ] || { echo "check-dist: build/dist/ holds no release: run make dist first" >&2; exit 1; }

# What each archive must hold, from tests/shipped/shipped.txt.
shipped() { sed -n '/^[^#]/p' tests/shipped/shipped.txt | sed "s/VERSION/$version/g"; }
archives=$(shipped | awk '{print $1}' | uniq)
entries() { shipped | awk -v archive="$1" '$1 == archive {print $2, $3, $4}'; }
summed() { readable "$1" && awk '{print $2}' "$1"; }
check "build/dist/ holds the archives of cassa $version and SHA256SUMS, nothing else" \
      listed_as "$archives"$'\nSHA256SUMS' ls build/dist
check "SHA256SUMS lists each archive once" listed_as "$archives" summed build/dist/SHA256SUMS
check "SHA256SUMS holds the archives' sums" bash -c 'cd build/dist && sha256sum --quiet --strict -c SHA256SUMS'
for archive in $archives; do
    check "$archive holds its files of tests/shipped/shipped.txt, with their modes and owners" \
          listed_as "$(entries "$archive")" listing "build/dist/$archive"
done

deb=build/dist/cassa_${version}_amd64.deb
check "lintian finds nothing in the Debian package" lintian --fail-on error,warning "$deb"

root=$PWD/build/shipped
linux=$root/linux/cassa-$version-linux-x86_64
aarch64=$root/aarch64/cassa-$version-linux-aarch64
debian=$root/deb
folder=cassa-$version-windows-i686
windows=$root/win32/$folder
rm -rf "$root" && mkdir -p "$root"/{linux,aarch64,deb,win32}
check "unpack the x86-64 tarball" tar -xzf "build/dist/cassa-$version-linux-x86_64.tar.gz" -C "$root/linux"
check "unpack the ARM tarball" tar -xzf "build/dist/cassa-$version-linux-aarch64.tar.gz" -C "$root/aarch64"
check "unpack the Debian package" dpkg-deb -x "$deb" "$debian"
# Into a folder named after the zip, as File Explorer's Extract All does.
check "unpack the zip" unzip -q "build/dist/$folder.zip" -d "$windows"

# Every manual that the archives hold lint-clean, each found rather than
# listed, so that none is left out; both in every archive, 80 columns at most
# on a console (man at MANWIDTH=80, the Windows texts under 80 characters),
# and a footer that names this version, not groff's "BSD".
pages=("$linux/share/man" "$aarch64/share/man" "$debian/usr/share/man")
for page in $(find "$root" -path '*/share/man/*' -type f | sort); do
    check "mandoc finds nothing in ${page#$root/}, style included" mandoc -Tlint -Wstyle "$page"
done
shown() { MANPATH=$1 MANWIDTH=80 man -L "$2" cassa 2>&1 | col -b; }
footer_names() {
    local footer
    footer=$(shown "$2" "$3" | tail -n 1) || return 1
    [[ $footer == "cassa $1"[[:space:]]* ]] || { echo "the footer reads: $footer"; return 1; }
}
for manuals in "${pages[@]}"; do
    for page in en=man1 it=it/man1; do
        language=${page%%=*} file=$(echo "$manuals/${page#*=}/cassa.1"*)
        check "man -L $language finds ${file#$root/}" ends with 0 "$file" env MANPATH="$manuals" man -L "$language" -w cassa
        check "man -L $language shows it in 80 columns" fits 80 shown "$manuals" "$language"
        check "its footer names cassa $version" footer_names "$version" "$manuals" "$language"
    done
done
check "the Italian manual's titles are Italian" \
      translated_titles "$linux/share/man/man1/cassa.1" "$linux/share/man/it/man1/cassa.1"
check "the Italian manual's header, first section and date are Italian" \
      italian_header "$linux/share/man/it/man1/cassa.1"

# Notepad's: CR LF line ends, and UTF-8 with a byte-order mark for the accents.
check "the zip holds its files at its top, so that Extract All makes one folder" at_top "build/dist/$folder.zip"
check "${windows#$root/}/LICENSE.txt has CR LF line ends" crlf "$windows/LICENSE.txt"
for text in README.txt LEGGIMI.txt; do
    check "${windows#$root/}/$text has CR LF line ends" crlf "$windows/$text"
    check "${windows#$root/}/$text has no line over 79 characters" fits 79 lines_of "$windows/$text"
    check "${windows#$root/}/$text names the zip's folder and no other" names_folder "$folder" "$windows/$text"
done
check "${windows#$root/}/LEGGIMI.txt is UTF-8 with a byte-order mark" marked_utf8 "$windows/LEGGIMI.txt"
check "${windows#$root/}/LEGGIMI.txt is in Italian" ends with 0 "cassa per Windows" lines_of "$windows/LEGGIMI.txt"

# What the texts quote of the program is what it writes: the messages that
# the tests hold the programs to, each found in each text (check.py --quotes).
rendered() { readable "$1" && mandoc -Tutf8 "$1" | col -b; }
check "README.md quotes the program's messages as it writes them" quotes all lines_of README.md
for page in man1 it/man1; do
    check "${linux#$root/}/share/man/$page/cassa.1 quotes the program's messages as it writes them" \
          quotes all rendered "$linux/share/man/$page/cassa.1"
done
# The Windows texts' own opening, not only the manual that follows it.
opening() { lines_of "$1" | sed '/^CASSA(1)/,$d'; }
for text in README.txt LEGGIMI.txt; do
    check "${windows#$root/}/$text quotes the program's messages as it writes them" \
          quotes all lines_of "$windows/$text"
    check "${windows#$root/}/$text's opening quotes what a console of cassa's own shows" \
          quotes console opening "$windows/$text"
done

newest_entry() { readable "$1" && zcat "$1" | dpkg-parsechangelog -l - -S Version; }
check "the changelog's newest entry is $version" \
      ends with 0 "$version" newest_entry "$debian/usr/share/doc/cassa/changelog.gz"

# The tarballs promise a program for any Linux, so it must not need a loader;
# the Debian package's is linked against the system's libraries.
for program in "$linux/bin/cassa" "$aarch64/bin/cassa"; do
    check "${program#$root/} is static" static "$program"
done
check "${debian#$root/}/usr/bin/cassa is linked dynamically" dynamic "$debian/usr/bin/cassa"

# Hardened as README says. hardening-check reads a dynamic program's
# canary from the functions it imports; control-flow protection is not asked
# for, since Debian 12's start-up files lack its marks.
check "the Debian package's program is hardened" hardening-check --nocfprotection "$debian/usr/bin/cassa"
# A stripped static program shows its canary nowhere, so the build tree's
# unstripped one is read, once the shipped one is shown to be it stripped.
canary() {
    local built=$1 shipped=$2 tools=$3 copy=$root/stripped
    readable "$built" && readable "$shipped" || return 1
    cp "$built" "$copy" && "${tools}strip" "$copy" && cmp "$copy" "$shipped" ||
        { echo "$shipped is not $built stripped"; return 1; }
    "${tools}objdump" -d --disassemble="$4" "$built" | grep '__stack_chk_fail' >/dev/null ||
        { echo "$4 in $built checks no stack canary"; return 1; }
}
check "${linux#$root/}/bin/cassa has a stack canary" canary build/dist-linux/cassa "$linux/bin/cassa" "" main
check "${aarch64#$root/}/bin/cassa has a stack canary" \
      canary build/dist-aarch64/cassa "$aarch64/bin/cassa" aarch64-linux-gnu- main
check "${windows#$root/}/cassa.exe has a stack canary" \
      canary build/dist-win32/cassa.exe "$windows/cassa.exe" i686-w64-mingw32- _wmain
# Linked statically, libstdc++ and the canary's library included: nothing
# that a Windows machine does not have.
imports() {
    readable "$1" && i686-w64-mingw32-objdump -p "$1" | sed -n 's/^\tDLL Name: //p' | sort | tr '\n' ' '
}
check "${windows#$root/}/cassa.exe imports only Windows' own DLLs" \
      ends with 0 "ADVAPI32.dll KERNEL32.dll msvcrt.dll" imports "$windows/cassa.exe"

# The installer, under Wine in a prefix of its own: its version information,
# what it installs and what its uninstaller leaves (nothing).
check "the installer installs, runs and uninstalls cassa under Wine" \
      /usr/bin/python3 -B tests/shipped/installer.py "$version" "build/dist/$folder-setup.exe" "$(sed -n 's/^set(CPACK_PACKAGE_VENDOR "\(.*\)")$/\1/p' build/dist-win32/CPackConfig.cmake)" "$(sed -n 's/^set(CPACK_CASSA_INSTALL_FOLDER "\(.*\)")$/\1/p' build/dist-win32/CPackConfig.cmake)" "$(sed -n 's/^set(CPACK_CASSA_BITS "\(.*\)")$/\1/p' build/dist-win32/CPackConfig.cmake)" wine

# The tests of the preset that built each program, on the program as shipped.
tests() {
    local preset=$1 program=$2
    shift 2
    readable "$program" &&
        cmake --preset "$preset" -B "${program%/*}/tests" -DCASSA_TEST_PROGRAM="$program" -DCASSA_COMPARE_WITH= "$@" &&
        cmake --build "${program%/*}/tests" >/dev/null &&
        tests_run "$program" "${program%/*}/tests" &&
        ctest --test-dir "${program%/*}/tests" -j "$jobs" --output-on-failure
}
check "the tests pass on ${linux#$root/}/bin/cassa" tests release "$linux/bin/cassa"
check "the tests pass on ${aarch64#$root/}/bin/cassa" tests aarch64 "$aarch64/bin/cassa"
check "the tests pass on ${debian#$root/}/usr/bin/cassa" tests release "$debian/usr/bin/cassa" -DCASSA_STATIC=OFF
check "the tests pass on ${windows#$root/}/cassa.exe" tests win32 "$windows/cassa.exe"

summary "check-dist"
