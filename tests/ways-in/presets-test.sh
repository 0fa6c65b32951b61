#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake/presets.cmake, tried on what it must report: a tool missing from
# PATH and an absolute path that names nothing each give their line, with
# the package to install; tools that are there give none. A copy of it reads
# a copy of CMakePresets.json whose absolute paths point into a folder of its
# own, on a PATH of stand-ins for every tool that these needs name, wine aside.
#   tests/ways-in/presets-test.sh
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/checks.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/cmake" "$work/bin"
cp cmake/presets.cmake "$work/cmake/"
sed -e "s,\"/usr/bin/time\",\"$work/bin/time\",g" -e "s,\"/usr/share/i18n/locales/it_IT\",\"$work/absent/it_IT\",g" \
    CMakePresets.json > "$work/CMakePresets.json"
for tool in time valgrind cc python3 make git g++ i686-w64-mingw32-g++; do
    printf '#!/bin/sh\n' > "$work/bin/$tool" && chmod +x "$work/bin/$tool"
done
cmake=$(command -v cmake)
missing() { PATH=$work/bin "$cmake" -P "$work/cmake/presets.cmake" missing "$@"; }

# The needs asked for, what they show, and the lines that missing must write.
while IFS='|' read -r what shows lines; do
    check "missing $what: $shows" listed_as "$lines" missing $what
done <<END
bench tests|nothing, tools on PATH and an absolute path that exists|
ci|an absolute path that names nothing|$work/absent/it_IT not found: apt-get install locales
win32|wine, with the architecture of wine32:i386|wine not found: dpkg --add-architecture i386 && apt-get update && apt-get install wine wine32:i386
END

# What check-dist needs beside its own: the test preset that each package
# preset names as "tested by", read here without presets.cmake.
tested_by() {
    python3 -B -c '
import json
with open("CMakePresets.json") as file:
    presets = json.load(file)
configure = {preset["name"]: preset for preset in presets["configurePresets"]}
for package in presets["packagePresets"]:
    print(configure[package["configurePreset"]]["vendor"]["cassa"]["tested by"])' | sort -u
}
expected=$(tested_by) && [ -n "$expected" ] ||
    { echo "FAIL: CMakePresets.json gives no \"tested by\" for some package preset"; exit 1; }
check "shipped-tests names $(echo $expected), what the package presets are tested by" \
      listed_as "$expected" cmake -P cmake/presets.cmake shipped-tests

summary "presets-test"
