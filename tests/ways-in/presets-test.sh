#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cmake/presets.cmake, tried on what it must report: a tool missing from
# PATH and an absolute path that names nothing each give their line, with
# the package to install; tools that are there give none. A copy of it reads
# a copy of CMakePresets.json whose absolute paths point into a folder of its
# own, on a PATH of stand-ins for every tool that these needs name, wine aside.
# The test preset that each package preset is tested by, and a "tested by"
# that names none refused.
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
for tool in time valgrind cc objdump strip readelf python3 make git g++ i686-w64-mingw32-g++ rsvg-convert icotool; do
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
# preset names as "tested by", read here without presets.cmake, a line
# "PACKAGE TEST" each.
tested_by() {
    python3 -B -c '
import json
with open("CMakePresets.json") as file:
    presets = json.load(file)
configure = {preset["name"]: preset for preset in presets["configurePresets"]}
for package in presets["packagePresets"]:
    print(package["name"], configure[package["configurePreset"]]["vendor"]["cassa"]["tested by"])'
}
pairs=$(tested_by) && [ -n "$pairs" ] ||
    { echo "FAIL: CMakePresets.json gives no \"tested by\" for some package preset"; exit 1; }
expected=$(awk '{print $2}' <<<"$pairs" | sort -u)
check "shipped-tests names $(echo $expected), what the package presets are tested by" \
      listed_as "$expected" cmake -P cmake/presets.cmake shipped-tests
while read -r package test; do
    check "tested-by $package names $test" listed_as "$test" cmake -P cmake/presets.cmake tested-by "$package"
done <<<"$pairs"

# And what it must refuse, saying why: a copy whose first package preset is
# tested by what is no test preset, or by nothing, and a preset that
# packages nothing. CMake breaks its messages into lines.
refuses() {
    local text=$1 out
    shift
    out=$("$@" 2>&1) && { echo "succeeded, writing: $out"; return 1; }
    tr -s ' \n' '  ' <<<"$out" | grep -F -- "$text" >/dev/null ||
        { printf 'expected a failure that says %q; got:\n%s\n' "$text" "$out"; return 1; }
}
first=$(awk 'NR == 1 {print $1}' <<<"$pairs")
mkdir -p "$work/faulty/cmake" && cp cmake/presets.cmake "$work/faulty/cmake/"
tested_as() {
    python3 -B -c '
import json, sys
with open("CMakePresets.json") as file:
    presets = json.load(file)
configure = next(p["configurePreset"] for p in presets["packagePresets"] if p["name"] == sys.argv[1])
cassa = next(p for p in presets["configurePresets"] if p["name"] == configure)["vendor"]["cassa"]
if sys.argv[2]:
    cassa["tested by"] = sys.argv[2]
else:
    del cassa["tested by"]
with open(sys.argv[3], "w") as file:
    json.dump(presets, file)' "$first" "$1" "$work/faulty/CMakePresets.json" &&
    cmake -P "$work/faulty/cmake/presets.cmake" "${@:2}"
}
while IFS='|' read -r test what says; do
    check "tested-by $first refuses $what" refuses "$says" tested_as "$test" tested-by "$first"
    check "shipped-tests refuses $what" refuses "$says" tested_as "$test" shipped-tests
done <<END
dist-nothing|a "tested by" that names no test preset|the package preset $first is tested by dist-nothing, which is no test preset
|a package preset without "tested by"|the package preset $first names no "tested by" in its configure preset
END
check "tested-by refuses a preset that packages nothing" \
      refuses "CMakePresets.json has no package preset release" cmake -P cmake/presets.cmake tested-by release

summary "presets-test"
