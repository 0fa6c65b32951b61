#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ways into the project, tried as a new user would: in a fresh clone of
# the last commit, with one tool at a time missing from the machine. A tool
# is made missing by mounting an empty file over it in a mount namespace of
# this script's own, so that neither PATH nor CMake's own search finds it.
#   tests/ways-in/ways-in.sh        (as root, or where user namespaces are allowed)
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/checks.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: > "$work/missing"
git clone -q . "$work/clone" || exit 1
cd "$work/clone" || exit 1

unshare_as=(unshare --mount)
[ "$(id -u)" = 0 ] || unshare_as+=(--map-root-user)

# without "TOOL..." COMMAND...: COMMAND where no program called TOOL can run
# (a TOOL that is a path: where no such file is).
without() {
    local tools=$1 paths=() tool dir file
    shift
    for tool in $tools; do
        if [[ $tool == /* ]]; then
            [ ! -e "$tool" ] || paths+=("$tool")
            continue
        fi
        for dir in ${PATH//:/ } /usr/local/bin /usr/bin /bin; do
            for file in $dir/$tool; do
                [ -x "$file" ] && paths+=("$(readlink -f "$file")")
            done
        done
    done
    "${unshare_as[@]}" bash -c 'missing=$1; shift
        while [ "$1" != -- ]; do mount --bind "$missing" "$1" || exit 125; shift; done; shift
        exec "$@"' - "$work/missing" "${paths[@]}" -- "$@"
}

typed() { printf '4.5 3\n' | "$@"; }
# What the program writes for that line: its prompt, then its result (the
# first two of check.py's messages), and the amount.
messages=$(python3 -B tests/check.py --messages) || exit 1
dialogue="$(sed -n 1p <<<"$messages")$(sed -n 2p <<<"$messages")9"
pythons='python3 python3.*'
compilers='c++ g++ g++-* clang++ clang++-*'

check "make run without cmake names it" ends with 2 "cmake not found: apt-get install cmake" \
      without cmake make run
check "make run without g++ names it" ends with 2 "g++ not found: apt-get install g++" \
      without "$compilers" make run
check "a configure without a compiler fails" ends with 1 "No CMAKE_CXX_COMPILER could be found." \
      without "$compilers" cmake --preset release
check "make run works once the compiler is there" ends with 0 "$dialogue" \
      typed make run
rm -rf build
check "make run needs no python3" ends with 0 "$dialogue" \
      without "$pythons" bash -c "printf '4.5 3\n' | make run"
check "make test without python3 names it" ends with 2 "python3 not found: apt-get install python3" \
      without "$pythons" make test
# The README's two commands with every tool of CMakePresets.json's map
# hidden but make, cmake and what the release build and its tests need, as
# on a fresh machine or a barer one: make test passes, and names the tools
# whose parts it left out (po4a, which makes the manuals, among them).
readme_commands_bare() {
    local kept hidden out
    kept=$(printf '%s\n' make cmake $(cmake -P cmake/presets.cmake tools release tests)) &&
        hidden=$(cmake -P cmake/presets.cmake tools | grep -v '^import ' | grep -vxF "$kept") || return 1
    rm -rf build
    out=$(without "$hidden" bash -c 'printf "4.5 3\n" | make run && echo && make test' 2>&1)
    local status=$?
    rm -rf build
    [ "$status" = 0 ] && grep -xF "$dialogue" <<<"$out" >/dev/null &&
        grep -xF "    po4a not found, so the translation is not checked: apt-get install po4a" <<<"$out" >/dev/null &&
        return 0
    printf 'expected status 0, the dialogue, and po4a named among what make test left out; hidden: %s\n' \
           "$(echo $hidden)"
    printf 'got status %s and:\n%s\n' "$status" "$out"
    return 1
}
check "the README's two commands pass with only the tools they need, naming what they leave out" \
      readme_commands_bare
check "plain make builds the program and does not start it" ends with 0 "built, not started" \
      bash -c 'rm -rf build && make </dev/null && test -x build/release/cassa &&
               ! grep -q Prezzo <(make </dev/null) && echo "built, not started"'
check "make dist without dpkg-dev names it" ends with 2 "dpkg-shlibdeps not found: apt-get install dpkg-dev" \
      without dpkg-shlibdeps make dist
check "the Debian package's preset without dpkg-dev names it" \
      ends with 1 "dpkg-shlibdeps not found: apt-get install dpkg-dev" \
      without dpkg-shlibdeps cmake --preset dist-deb --fresh
check "make dist without the ARM cross compiler names it before it builds" \
      ends with 2 "aarch64-linux-gnu-g++ not found: apt-get install g++-aarch64-linux-gnu" \
      without aarch64-linux-gnu-g++ bash -c 'make dist && exit 3; [ ! -e build/dist ] || exit 4; exit 2'
# Wine through the test preset that the zip's program is tested by.
check "make check-dist without wine names it, and the architecture that its package needs" \
      ends with 2 "wine not found: dpkg --add-architecture i386 && apt-get update && apt-get install wine wine32:i386" \
      without wine make check-dist

# make test and make check-dist themselves, tried on what must fail them,
# their checks for tools (need) left out: make test with a ctest that
# reports a failed test (cmake does nothing but read), and make check-dist
# on a build folder whose release is one archive of garbage. Each must end
# with make's status 2, and show why: ctest's line, check-dist's closing one.
# Here, not among make test's own tests: a make test that ignored a failure
# would ignore that of its own check too.
mkdir -p "$work/stubs" "$work/build/dist"
printf '#!/bin/sh\ncase $1 in -P|-E) exec "%s" "$@" ;; esac\n' "$(command -v cmake)" > "$work/stubs/cmake"
printf '#!/bin/sh\necho "ctest: $*"\n[ "$CTEST_STATUS" = 0 ] || echo "The following tests FAILED: stand-in"\n' \
       > "$work/stubs/ctest"
echo 'exit ${CTEST_STATUS:-8}' >> "$work/stubs/ctest"
chmod +x "$work/stubs/cmake" "$work/stubs/ctest"
echo garbage > "$work/build/dist/cassa-$(project_version)-linux-x86_64.tar.gz"
(cd "$work/build/dist" && sha256sum cassa* > SHA256SUMS)
made() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$work/stubs:$PATH" make --no-print-directory "$@" need=; }
check "make test fails when ctest does" ends with 2 "The following tests FAILED: stand-in" made test
passes() { CTEST_STATUS=0 made test; }
check "make test passes when ctest does" passes
closes_failed() {
    local out got
    out=$(CASSA_BUILD=$work/build made check-dist 2>&1)
    got=$?
    [ "$got" = 2 ] && grep -E '^check-dist: [0-9]+ passed, [1-9][0-9]* failed$' <<<"$out" >/dev/null && return 0
    printf 'expected make status 2 and a closing line "check-dist: N passed, M failed", M not 0\n'
    printf 'got status %s and:\n%s\n' "$got" "$out"
    return 1
}
check "make check-dist fails on a release with a fault, and its closing line says so" closes_failed


# The coverage floors, from outside make coverage too: a gcovr that
# measures what it is told fails under the floors it is given, as gcovr
# does, and says which it was given.
cat > "$work/stubs/gcovr" <<'END'
#!/bin/sh
lines=0 branches=0
while [ $# -gt 0 ]; do
    case $1 in --fail-under-line) lines=$2 ;; --fail-under-branch) branches=$2 ;; esac
    shift
done
echo "gcovr: $GCOVR_LINES % of lines over a floor of $lines, $GCOVR_BRANCHES % of branches over one of $branches"
awk -v a="$GCOVR_LINES" -v b="$lines" -v c="$GCOVR_BRANCHES" -v d="$branches" 'BEGIN { exit !(a >= b && c >= d) }'
END
chmod +x "$work/stubs/gcovr"
for tree in coverage coverage-wine; do
    mkdir -p "build/$tree" && echo "COVERAGE_COMMAND:FILEPATH=gcov" > "build/$tree/CMakeCache.txt"
done
measured() { CTEST_STATUS=0 GCOVR_LINES=$1 GCOVR_BRANCHES=$2 made "$3"; }
while read -r target lines branches status line_floor branch_floor; do
    check "make $target with $lines % of lines and $branches % of branches covered ends with status $status" \
          ends with "$status" "gcovr: $lines % of lines over a floor of $line_floor, $branches % of branches over one of $branch_floor" \
          measured "$lines" "$branches" "$target"
done <<'END'
coverage       100   100   0  100  100
coverage       99.9  100   2  100  100
coverage       100   99.9  2  100  100
coverage-wine  100   99.3  0  100  99.3
coverage-wine  99.9  100   2  100  99.3
coverage-wine  100   99.2  2  100  99.3
END
rm -rf build/coverage build/coverage-wine

# The configurations and the tools' packages are CMakePresets.json's alone:
# a copy of the release preset as "mine", or two packages renamed.
edit_presets() {
    python3 -B -c '
import json, sys
with open("CMakePresets.json") as file:
    presets = json.load(file)
if sys.argv[1] == "add":
    for kind in "configurePresets", "buildPresets", "testPresets":
        copy = dict(next(p for p in presets[kind] if p["name"] == "release"), name="mine")
        if kind != "configurePresets":
            copy["configurePreset"] = "mine"
        presets[kind].append(copy)
else:
    packages = presets["vendor"]["cassa"]["packages"]
    packages["clang++"], packages["aarch64-linux-gnu-g++"] = "clang-renamed", "g++-aarch64-renamed"
with open("CMakePresets.json", "w") as file:
    json.dump(presets, file)' "$1"
}
edit_presets add
check "a test preset added to CMakePresets.json alone has its make test-NAME" \
      ends with 0 "make test-mine passed, the Makefile as it was" \
      bash -c 'make test-mine >/dev/null && git diff --quiet Makefile && echo "make test-mine passed, the Makefile as it was"'
git checkout -q CMakePresets.json && rm -rf build/mine
edit_presets rename
check "a package renamed in CMakePresets.json is what make asks for" \
      ends with 2 "clang++ not found: apt-get install clang-renamed" without "clang++ clang++-*" make test-clang
check "a package renamed in CMakePresets.json is what a toolchain file asks for" \
      ends with 1 "aarch64-linux-gnu-g++ not found: apt-get install g++-aarch64-renamed" \
      without aarch64-linux-gnu-g++ cmake --preset aarch64 --fresh
check "a package renamed in CMakePresets.json is what CI installs" ends with 0 "clang-renamed" \
      bash -c 'cmake -P cmake/presets.cmake packages | tr " " "\n"'
git checkout -q CMakePresets.json

# A release is its commit; a snapshot says that it is one.
echo '// changed' >> src/main.cpp
: > tests/new.txt
: > src/new.cpp
check "make dist refuses a changed file" ends with 2 "M src/main.cpp" make dist
check "make dist refuses a file that git does not know among the tests" ends with 2 "?? tests/new.txt" make dist
check "make dist refuses a file that git does not know among the sources" ends with 2 "?? src/new.cpp" make dist
check "make dist without fakeroot names it" ends with 2 "fakeroot not found: apt-get install fakeroot" \
      without fakeroot make dist SNAPSHOT=1
snapshot=$(project_version)~snapshot
# A tarball's folder from its entries (mode, owner, path), as listing and
# entries give them.
folders() { awk '{print $3}' | sed 's,/.*,,' | sort -u; }
# Every archive's name, the folder in a tarball, the package's version and
# the version that cassa.exe shows, for the archives that
# tests/shipped/shipped.txt lists, with the snapshot's version.
snapshot_marks() {
    local archive
    make dist SNAPSHOT=1 >/dev/null || return 1
    ls build/dist
    for archive in $(archives "$snapshot"); do
        case $archive in
            *.tar.gz) listing "build/dist/$archive" | folders ;;
            *.deb) dpkg-deb -f "build/dist/$archive" Version ;;
            *.zip) unzip -p "build/dist/$archive" cassa.exe | strings -el | grep -x "$snapshot" || true ;;
        esac
    done
}
snapshot_named() {
    local archive
    archives "$snapshot" && echo SHA256SUMS || return 1
    for archive in $(archives "$snapshot"); do
        case $archive in
            *.tar.gz) entries "$snapshot" "$archive" | folders ;;
            *.deb | *.zip) echo "$snapshot" ;;
        esac
    done
}
check "make dist SNAPSHOT=1 marks a snapshot in every name and version" listed_as \
      "$(snapshot_named)" snapshot_marks
git checkout -q src/main.cpp && rm tests/new.txt src/new.cpp

# README.md's tarball line, as root, over folders that were there before
# it: Debian's /usr/local is root:staff 2775 where the system asks for it
# (/etc/staff-group-for-usr-local), and must stay so.
readme_tar() {
    local prefix=$work/usr-local line folder shown
    line=$(sed -n '/^    tar -xzf cassa-\*-linux-x86_64/,/[^\\]$/p' README.md | sed 's/\\$//' | tr -s ' \n' ' ')
    [[ $line == *" -C /usr/local"* ]] || { echo "README.md has no tar line that extracts into /usr/local"; return 1; }
    mkdir -p "$prefix/bin" "$prefix/share/man" "$prefix/share/doc" &&
        chgrp -R staff "$prefix" && chmod -R 2775 "$prefix" || return 1
    (cd build/dist && eval "${line// -C \/usr\/local/ -C \"\$prefix\"}") || return 1
    for folder in . bin share share/man share/doc; do
        shown=$(stat -c '%U:%G %a' "$prefix/$folder")
        [ "$shown" = "root:staff 2775" ] || { echo "README.md's line: $line"; echo "it left $folder $shown"; return 1; }
    done
    test -x "$prefix/bin/cassa" && echo "the folders as they were, cassa installed"
}
# An install as root of a build of a user's own, by README.md's line (with
# sudo, as it says), leaves the user's tree as the user's: nothing in it is
# root's, and make clean still works. After make clean, README.md's lines
# that remove the tarball's install remove this one, under ~/.local, and
# leave nothing behind.
as_user() { runuser -u cassa-ci -- env HOME=/home/cassa-ci "$@"; }
# The blocks of commands after "To remove it, in the same folder", up to the
# next kind of install, in the folder $1 rather than /usr/local.
readme_removal() {
    sed -n '/^To remove it, in the same folder/,/^\*\*/p' README.md | sed -n 's/^    //p' |
        sed "s|^cd /usr/local\$|cd '$1'|"
}
clean_after_install() {
    local install tree home removal left status=1
    install=$(sed -n 's/^    \(cmake --install build\/release --prefix\) \/usr\/local .*/\1/p' README.md)
    [ -n "$install" ] || { echo "README.md has no line 'cmake --install build/release --prefix /usr/local'"; return 1; }
    tree=$(mktemp -d) && chmod 755 "$tree" && git clone -q . "$tree/clone" && chown -R cassa-ci "$tree/clone" &&
        as_user make -C "$tree/clone" >/dev/null && (cd "$tree/clone" && $install "$tree/home/.local" >/dev/null) ||
        { rm -rf "$tree"; return 1; }
    home=$tree/home
    removal=$(readme_removal "$home/.local")
    left=$(find "$tree/clone" -user root)
    if [ -n "$left" ]; then
        printf 'after the install as root, root owns in the user'"'"'s tree:\n%s\n' "$left"
    elif ! as_user make -C "$tree/clone" clean 2>&1 || [ -e "$tree/clone/build" ]; then
        echo "make clean as the user did not remove build/"
    elif ! (cd "$home" && HOME=$home bash -e -c "$removal") 2>&1; then
        printf 'README.md'"'"'s removal failed after make clean; it ran:\n%s\n' "$removal"
    elif [ -n "$(ls -A "$home")" ]; then
        printf 'README.md'"'"'s removal, after make clean, left in the home:\n%s\n' "$(cd "$home" && find . -mindepth 1)"
    else
        echo "nothing of root's in the tree, make clean removed build/, and the README's removal all"
        status=0
    fi
    rm -rf "$tree"
    return $status
}
if [ "$(id -u)" = 0 ] && [ "$(cat /proc/self/uid_map | awk '{print $2; exit}')" = 0 ] &&
        id -u cassa-ci >/dev/null 2>&1 && getent group staff >/dev/null; then
    check "README.md's tar line as root keeps a root:staff 2775 /usr/local as it was" \
          ends with 0 "the folders as they were, cassa installed" readme_tar
    check "a root install of the user's build leaves the tree the user's, removed as the README says after make clean" \
          ends with 0 "nothing of root's in the tree, make clean removed build/, and the README's removal all" \
          clean_after_install
else
    echo "skipped: the installs as root (they need root, a user cassa-ci, as .ci/run makes, and a group staff)"
fi

summary "ways-in"
