#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# installer.py tried on stand-in.nsi, an installer whose uninstaller leaves a
# file, its folder and a registry value behind and deletes itself without
# waiting for its original, that tells no window of the PATH it changed, nor
# its details list, and whose manifests name Vista and Windows 7 alone:
# installer.py must fail, and name each. check-dist runs it, where makensis
# and Wine are.
#   tests/checkers/installer-test.sh WINE ICON SYSTEM...
# ICON: cassa.ico, as the build made it; SYSTEM..., CMake's CASSA_WINDOWS_SYSTEMS.
set -uo pipefail
cd "$(dirname "$0")/../.."
source tests/checks.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
made=$(makensis -V2 -DOUT="$work/setup.exe" tests/checkers/stand-in.nsi 2>&1) ||
    { printf 'makensis cannot build tests/checkers/stand-in.nsi:\n%s\n' "$made"; exit 1; }
wrote=$(/usr/bin/python3 -B tests/shipped/installer.py 1.0 "$work/setup.exe" "Sviluppatori di cassa" cassa 32 \
      "$@" 2>&1)
status=$?

# Each a line that installer.py must write, as an extended regular expression.
says() { grep -E -- "$1" <<<"$wrote" >/dev/null || { echo "no line matches: $1"; return 1; }; }
check "installer.py fails on the stand-in" [ "$status" != 0 ]
check "it names the file and the folder left" \
      says "left what the installer made: .*'wine/drive_c/Program Files[^']*/cassa', .*/cassa/kept\.txt'"
check "it names the registry value left" says "left in system\.reg: .*\"kept\"=\"cassa\""
check "it sees that the uninstaller does not wait for a held Uninstall.exe" \
      says "/S left Uninstall\.exe, held open as a slow original would hold it"
check "it sees that the installer tells no window of the PATH" \
      says "the installer $work/setup\.exe does not tell Windows that the environment changed"
check "it sees the same of the uninstaller" says "the uninstaller .*Uninstall\.exe does not tell Windows"
check "it sees a system in the installer's manifest that is none of CMake's" \
      says "the installer's manifest names \{e2011457-1546-43c5-a5fe-008deee3d3f0\}, which is none of"
check "it sees the systems that the uninstaller's manifest leaves out" \
      says "the uninstaller's manifest does not name .* \(\{[-0-9a-f]+\}\), one of"
check "it reads from the installer's code that its details list shows nothing of the PATH" \
      says "section that writes the system PATH \(instructions [0-9]+ to [0-9]+\), one that writes it, shows no line"
# Wine's own lines are taken out of cassa.exe's standard error, and named;
# a line of cassa's, even one that speaks of Wine, stays to be judged.
wine_lines() {
    /usr/bin/python3 -B -c 'import sys; sys.path.insert(0, "tests/shipped"); import installer
kept, dropped = installer.wine_said(b"wine client error:c8: sendmsg: Socket operation on non-socket\n"
                                    b"0024:fixme:console:foo\r\nErrore: wine: no\r\nerr:ntdll:x\n")
print(kept, dropped)'
}
check "installer.py takes Wine's lines out of a standard error, and no line of cassa's" \
      ends with 0 "b'Errore: wine: no\\r\\n' [b'wine client error:c8: sendmsg: Socket operation on non-socket\\n', \
b'0024:fixme:console:foo\\r\\n', b'err:ntdll:x\\n']" wine_lines
summary "installer-test" || { printf 'installer.py ended with status %s and wrote:\n%s\n' "$status" "$wrote"; exit 1; }
