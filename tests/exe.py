# SPDX-License-Identifier: MIT
"""Reads what Windows shows of cassa.exe: its version information and manifest.

  exe.py VERSION PROGRAM.exe

File Explorer's Properties must show the project's version, a description,
the product, the original file name and the copyright, in an Italian block;
the manifest must ask for no elevation and name Windows 7 to 11. Needs pefile
(Debian: python3-pefile).
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ITALIAN = "041004b0"
SUPPORTED = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11"}


def strings(exe):
    """{language block: {name: value}} of the version information."""
    blocks = {}
    for info in getattr(exe, "FileInfo", [[]])[0]:
        for table in getattr(info, "StringTable", []):
            blocks[table.LangID.decode().lower()] = {k.decode(): v.decode() for k, v in table.entries.items()}
    return blocks


def manifest(exe):
    resources = getattr(exe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id == pefile.RESOURCE_TYPE["RT_MANIFEST"]:
            entry = kind.directory.entries[0].directory.entries[0].data.struct
            return exe.get_data(entry.OffsetToData, entry.Size)
    return None


def main(version, path):
    try:
        exe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as error:
        sys.exit(f"{path} cannot be read as a Windows program: {error}")
    problems = []
    blocks = strings(exe)
    shown = blocks.get(ITALIAN, {})
    wanted = {"FileVersion": version, "ProductVersion": version, "ProductName": "cassa",
              "OriginalFilename": "cassa.exe"}
    for name, value in wanted.items():
        if shown.get(name) != value:
            problems.append(f"{name} should be {value!r}, is {shown.get(name)!r}")
    for name in ["FileDescription", "LegalCopyright"]:
        if not shown.get(name):
            problems.append(f"no {name}")
    fixed = exe.VS_FIXEDFILEINFO[0] if hasattr(exe, "VS_FIXEDFILEINFO") else None
    numbers = [int(part) for part in version.split(".")] + [0]
    if fixed is None or [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                         fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF] != numbers:
        problems.append(f"the numeric file version should be {numbers}")

    text = manifest(exe)
    if text is None:
        problems.append("no manifest")
    else:
        root = ElementTree.fromstring(text)
        levels = [e.get("level") for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
        if levels != ["asInvoker"]:
            problems.append(f"requestedExecutionLevel should be asInvoker, is {levels}")
        named = {e.get("Id") for e in root.iter() if e.tag.endswith("supportedOS")}
        for guid, system in SUPPORTED.items():
            if guid not in named:
                problems.append(f"the manifest does not name {system}")
    if problems:
        sys.exit(f"{path}, as Windows shows it:\n  " + "\n  ".join(problems)
                 + f"\n  version information: {blocks}")


if __name__ == "__main__":
    main(*sys.argv[1:])
