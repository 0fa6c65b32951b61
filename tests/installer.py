# SPDX-License-Identifier: MIT
"""The Windows installer, as Windows shows it and as it installs, under Wine
in a fresh prefix of its own.

  installer.py VERSION SETUP.exe WINE

Its version information must be Italian and name cassa and VERSION, and
its manifest, and its uninstaller's, must ask for an administrator's rights,
which Wine does not check. /S installs it silently, here first into another
folder and then again into Program Files, where exactly one installation
must remain: cassa.exe and the texts of the zip, and its uninstaller; a
Start menu folder cassa with shortcuts to cassa.exe and LEGGIMI.txt; an entry
in the list of installed programs with name, version and publisher, an icon
and an uninstaller that are there, and a quiet uninstaller that is the same
with /S. The installed cassa.exe must run. That quiet uninstaller must leave
no file or folder that was not there before the installer ran, and no
registry key or value that names cassa. Needs pefile (Debian: python3-pefile).
"""
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import pefile

from exe import ITALIAN, manifest, strings

PUBLISHER = "Sviluppatori di cassa"
TEXTS = ["LEGGIMI.txt", "LICENSE.txt", "README.txt", "cassa.exe"]
UNINSTALL = r"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\cassa"
DEADLINE = 300
# NSIS's uninstaller runs from a copy of itself in the user's temporary
# folder, which it leaves for Windows to remove at the next start.
UNINSTALLER_COPY = re.compile(r"/drive_c/users/[^/]+/(.+/)?Temp/~nsu[^/]*\.tmp(/[^/]+)?$")


def version_information(path, version):
    shown = strings(pefile.PE(path)).get(ITALIAN, {})
    wanted = {"ProductName": "cassa", "ProductVersion": version, "CompanyName": PUBLISHER}
    problems = [f"{name} should be {value!r}, is {shown.get(name)!r}"
                for name, value in wanted.items() if shown.get(name) != value]
    if not shown.get("LegalCopyright", "").startswith("\u00a9 "):
        problems.append(f"LegalCopyright should start with \u00a9: {shown.get('LegalCopyright')!r}")
    return problems


def execution_level(path):
    """The levels that a program's manifest asks Windows for."""
    text = manifest(pefile.PE(path))
    return [e.get("level") for e in ElementTree.fromstring(text).iter()
            if e.tag.endswith("requestedExecutionLevel")] if text else []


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
    """The values of cassa's uninstall key, from the prefix's registry file,
    strings unquoted and double words in hexadecimal."""
    text = (prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
    key = re.search(r"^\[" + re.escape(UNINSTALL) + r"\][^\n]*\n(.*?)(?:\n\n|\Z)", text, re.S | re.M | re.I)
    if key is None:
        return None
    quoted = r'"((?:[^"\\]|\\.)*)"'
    return {re.sub(r"\\(.)", r"\1", name): re.sub(r"\\(.)", r"\1", string) or number
            for name, string, number in re.findall(rf"^{quoted}=(?:str\(2\):)?(?:{quoted}|dword:(\w+))$",
                                                   key.group(1), re.M)}


def program(command):
    """The program that a Windows command line starts, and its arguments."""
    found = re.fullmatch(r'"([^"]*)"(?: (.*))?|(\S+)(?: (.*))?', command or "")
    return (found[1] or found[3], *(found[2] or found[4] or "").split()) if found else (None,)


def tree(*folders):
    """Every file and folder in them, symbolic links not followed."""
    return {path for folder in folders for path in folder.rglob("*")}


def main(version, setup, wine):
    problems = version_information(setup, version)
    with tempfile.TemporaryDirectory(prefix="cassa-installer-") as folder:
        prefix = pathlib.Path(folder) / "wine"
        # A home of its own: Wine links the user's Desktop and Documents to
        # it, so what an installer writes there is seen, and stays here.
        home = pathlib.Path(folder) / "home"
        home.mkdir()
        environment = {**os.environ, "WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "HOME": str(home),
                       "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}
        drive = prefix / "drive_c"

        def installed_file(path):
            """Whether a path of drive C: names a file there, letter case aside as on Windows."""
            found = drive if re.match(r"[Cc]:\\", path) else None
            for part in path[3:].split("\\"):
                found = next((p for p in found.iterdir() if p.name.lower() == part.lower()), None) \
                    if found and found.is_dir() else None
            return bool(found and found.is_file())

        def windows(*command, typed=None):
            done = subprocess.run([wine, *command], env=environment, input=typed, capture_output=True,
                                  timeout=DEADLINE)
            subprocess.run(["wineserver", "-w"], env=environment, timeout=DEADLINE)
            return done

        windows("wineboot", "--init")
        before = tree(drive, home)
        copy = pathlib.Path(folder) / "setup.exe"
        copy.write_bytes(pathlib.Path(setup).read_bytes())
        windows(str(copy), "/S", "/D=C:\\altro")
        first = registry(prefix) or {}
        if first.get("InstallLocation") != "C:\\altro" or not (drive / "altro" / "cassa.exe").exists():
            problems.append(f"/S /D=C:\\altro should install into C:\\altro; the registry says {first}")
        windows(str(copy), "/S")

        installed = drive / "Program Files" / "cassa"
        entry = registry(prefix) or {}
        wanted = {"DisplayName": "cassa", "DisplayVersion": version, "Publisher": PUBLISHER,
                  "InstallLocation": "C:\\Program Files\\cassa"}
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

        # Windows asks for an administrator's rights only where the manifest
        # says so, and Program Files and HKLM need them.
        for name, path in (("the installer", setup), ("the uninstaller", installed / "Uninstall.exe")):
            levels = execution_level(path) if os.path.exists(path) else None
            if levels != ["requireAdministrator"]:
                problems.append(f"{name}'s manifest should ask for requireAdministrator, asks for {levels}")
        uninstaller = program(entry.get("UninstallString"))[0]
        for name, path in (("UninstallString", uninstaller), ("DisplayIcon", entry.get("DisplayIcon"))):
            path = re.sub(r",-?\d+$", "", path or "").strip('"')
            if not installed_file(path):
                problems.append(f"the uninstall entry's {name} should name an installed file,"
                                f" is {entry.get(name)!r}")
        quiet = entry.get("QuietUninstallString")
        if quiet != f"{entry.get('UninstallString')} /S":
            problems.append(f"the uninstall entry's QuietUninstallString should be its UninstallString and /S,"
                            f" is {quiet!r}")
            # Without /S, it would wait for a click.
            quiet = '"C:\\Program Files\\cassa\\Uninstall.exe" /S'
        windows(*program(quiet))
        left = sorted(str(path.relative_to(folder)) for path in tree(drive, home) - before
                      if not UNINSTALLER_COPY.search(path.as_posix()))
        if left:
            problems.append(f"{quiet} left what the installer made: {left}")
        for hive in ("system.reg", "user.reg"):
            named = [line for line in (prefix / hive).read_text(encoding="utf-8", errors="replace").splitlines()
                     if "cassa" in line.lower()]
            if named:
                problems.append(f"{quiet} left in {hive}: {named}")
    if problems:
        sys.exit(f"{setup}:\n  " + "\n  ".join(problems))
    print(f"{setup}: installed, ran and uninstalled cleanly")


if __name__ == "__main__":
    main(*sys.argv[1:])
