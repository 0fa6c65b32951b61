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

for page in "$linux/share/man/man1/cassa.1" "$aarch64/share/man/man1/cassa.1" "$debian/usr/share/man/man1/cassa.1.gz"; do
    check "mandoc finds nothing in ${page#$root/}" mandoc -Tlint -Wwarning "$page"
done

# The tarballs promise a program for any Linux, so it must not need a loader;
# the Debian package's is linked against the system's libraries.
interpreter() { readelf -lW "$1" | grep -q 'Requesting program interpreter'; }
static() { ! interpreter "$1"; }
for program in "$linux/bin/cassa" "$aarch64/bin/cassa"; do
    check "${program#$root/} is static" static "$program"
done
check "${debian#$root/}/usr/bin/cassa is linked dynamically" interpreter "$debian/usr/bin/cassa"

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
