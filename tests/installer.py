# SPDX-License-Identifier: MIT
"""The Windows installer, as Windows shows it and as it installs, under Wine
in a fresh prefix of its own.

  installer.py VERSION SETUP.exe WINE

Its version information must be Italian and name cassa and VERSION. /S
installs it silently, here first into another folder and then again into
Program Files, where exactly one installation must remain: cassa.exe and the
texts of the zip, and its uninstaller; a Start menu folder cassa with
shortcuts to cassa.exe and LEGGIMI.txt; an entry in the list of installed
programs with name, version and publisher. The installed cassa.exe must run.
Its uninstaller, with /S, must leave no file, folder, shortcut or registry
key of cassa's. Needs pefile (Debian: python3-pefile).
"""
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

import pefile

from exe import ITALIAN, strings

PUBLISHER = "Sviluppatori di cassa"
TEXTS = ["LEGGIMI.txt", "LICENSE.txt", "README.txt", "cassa.exe"]
UNINSTALL = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\cassa"
DEADLINE = 300


def version_information(path, version):
    shown = strings(pefile.PE(path)).get(ITALIAN, {})
    wanted = {"ProductName": "cassa", "ProductVersion": version, "CompanyName": PUBLISHER}
    problems = [f"{name} should be {value!r}, is {shown.get(name)!r}"
                for name, value in wanted.items() if shown.get(name) != value]
    if not shown.get("LegalCopyright", "").startswith("\u00a9 "):
        problems.append(f"LegalCopyright should start with \u00a9: {shown.get('LegalCopyright')!r}")
    return problems


def shortcut_target(path):
    """The local path that a .lnk file points to."""
    data = path.read_bytes()
    flags = struct.unpack_from("<I", data, 20)[0]
    at = 76
    if flags & 1:  # a target ID list comes first
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if not flags & 2:
        return None
    base = struct.unpack_from("<I", data, at + 16)[0]
    return data[at + base:data.index(b"\0", at + base)].decode("latin-1")


def registry(prefix):
    """The values of cassa's uninstall key, from the prefix's registry file."""
    text = (prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
    key = re.search(r"^\[" + re.escape(UNINSTALL) + r"\][^\n]*\n(.*?)(?:\n\n|\Z)", text, re.S | re.M | re.I)
    if key is None:
        return None
    return {name: value for name, value in re.findall(r'^"([^"]+)"=(?:str\(2\):|dword:)?"?([^"\n]*)"?$',
                                                   key.group(1), re.M)}


def main(version, setup, wine):
    problems = version_information(setup, version)
    with tempfile.TemporaryDirectory(prefix="cassa-installer-") as folder:
        prefix = pathlib.Path(folder) / "wine"
        environment = {**os.environ, "WINEPREFIX": str(prefix), "WINEDEBUG": "-all",
                       "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}
        drive = prefix / "drive_c"

        def windows(*command, typed=None):
            done = subprocess.run([wine, *command], env=environment, input=typed, capture_output=True,
                                  timeout=DEADLINE)
            subprocess.run(["wineserver", "-w"], env=environment, timeout=DEADLINE)
            return done

        windows("wineboot", "--init")
        copy = pathlib.Path(folder) / "setup.exe"
        copy.write_bytes(pathlib.Path(setup).read_bytes())
        windows(str(copy), "/S", "/D=C:\\altro")
        first = registry(prefix) or {}
        if first.get("InstallLocation") != "C:\\\\altro" or not (drive / "altro" / "cassa.exe").exists():
            problems.append(f"/S /D=C:\\altro should install into C:\\altro; the registry says {first}")
        windows(str(copy), "/S")

        installed = drive / "Program Files" / "cassa"
        entry = registry(prefix) or {}
        wanted = {"DisplayName": "cassa", "DisplayVersion": version, "Publisher": PUBLISHER,
                  "InstallLocation": "C:\\\\Program Files\\\\cassa"}
        problems += [f"the uninstall entry's {name} should be {value!r}, is {entry.get(name)!r}"
                     for name, value in wanted.items() if entry.get(name) != value]
        if (drive / "altro").exists():
            problems.append("the installation in C:\\altro is still there beside the new one")
        files = sorted(p.name for p in installed.iterdir()) if installed.exists() else []
        if files != sorted([*TEXTS, "Uninstall.exe"]):
            problems.append(f"{installed} should hold {TEXTS} and Uninstall.exe, holds {files}")
        menu = drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "cassa"
        for link, target in (("cassa.lnk", "cassa.exe"), ("LEGGIMI.lnk", "LEGGIMI.txt")):
            pointed = shortcut_target(menu / link) if (menu / link).exists() else None
            if pointed != f"C:\\Program Files\\cassa\\{target}":
                problems.append(f"the Start menu's {link} should point to C:\\Program Files\\cassa\\{target},"
                                f" points to {pointed}")
        ran = windows("C:\\Program Files\\cassa\\cassa.exe", typed=b"4.5 3\n")
        if ran.stdout != b"Prezzo e quantita': Importo da pagare = 9\r\n" or ran.returncode != 0:
            problems.append(f"the installed cassa.exe wrote {ran.stdout!r}, {ran.stderr!r},"
                            f" exit status {ran.returncode}")

        windows("C:\\Program Files\\cassa\\Uninstall.exe", "/S")
        left = [str(p.relative_to(drive)) for p in drive.rglob("*") if "cassa" in p.name.lower()
                or p.name.lower() == "altro"]
        if left:
            problems.append(f"the uninstaller left {left}")
        for hive in ("system.reg", "user.reg"):
            keys = [line for line in (prefix / hive).read_text(encoding="utf-8", errors="replace").splitlines()
                    if line.startswith("[") and "cassa" in line.lower()]
            if keys:
                problems.append(f"the uninstaller left in {hive}: {keys}")
    if problems:
        sys.exit(f"{setup}:\n  " + "\n  ".join(problems))
    print(f"{setup}: installed, ran and uninstalled cleanly")


if __name__ == "__main__":
    main(*sys.argv[1:])
