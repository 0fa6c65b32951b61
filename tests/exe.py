# SPDX-License-Identifier: MIT
"""Reads what Windows shows of cassa.exe: its version information and manifest.

  exe.py VERSION PRODUCT_VERSION ARCHITECTURE PROGRAM.exe

File Explorer's Properties must show the project's version (numbers and
text), the product's (a snapshot's mark included), a description short
enough for Task Manager, the product, the original file name, an Italian
publisher and copyright, in an Italian block whose translation is Italian,
and every resource must be stored as Italian; the manifest must name the
version and the processor, ask for no elevation and name Windows 7 to 11.
Needs pefile (Debian: python3-pefile).
"""
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ITALIAN = "041004b0"
ITALIAN_LANGUAGE = 0x0410
UNICODE = 1200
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


def translations(exe):
    """The (language, code page) pairs that VarFileInfo names."""
    pairs = []
    for info in getattr(exe, "FileInfo", [[]])[0]:
        for var in getattr(info, "Var", []):
            for value in var.entry.values():
                pairs += [tuple(int(word, 16) for word in value.split())]
    return pairs


def languages(exe):
    """The language of every resource."""
    resources = getattr(exe, "DIRECTORY_ENTRY_RESOURCE", None)
    return {(kind.id, entry.id): language.id for kind in (resources.entries if resources else [])
            for entry in kind.directory.entries for language in entry.directory.entries}


def four(ms, ls):
    return [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]


def main(version, product, architecture, path):
    try:
        exe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as error:
        sys.exit(f"{path} cannot be read as a Windows program: {error}")
    problems = []
    blocks = strings(exe)
    shown = blocks.get(ITALIAN, {})
    wanted = {"FileVersion": version, "ProductVersion": product, "ProductName": "cassa",
              "OriginalFilename": "cassa.exe", "CompanyName": "Sviluppatori di cassa"}
    for name, value in wanted.items():
        if shown.get(name) != value:
            problems.append(f"{name} should be {value!r}, is {shown.get(name)!r}")
    description = shown.get("FileDescription", "")
    if not description or len(description) > 30:
        problems.append(f"FileDescription should name the process in 30 characters at most: {description!r}")
    if not shown.get("LegalCopyright", "").startswith("\u00a9 ") or "Licenza MIT" not in shown["LegalCopyright"]:
        problems.append(f"LegalCopyright should start with \u00a9 and name the Licenza MIT: {shown.get('LegalCopyright')!r}")
    if translations(exe) != [(ITALIAN_LANGUAGE, UNICODE)]:
        problems.append(f"VarFileInfo's Translation should be Italian, Unicode: {translations(exe)}")
    stored = languages(exe)
    if not stored or set(stored.values()) != {ITALIAN_LANGUAGE}:
        problems.append(f"every resource should be stored as Italian (0x0410): {stored}")
    fixed = exe.VS_FIXEDFILEINFO[0] if hasattr(exe, "VS_FIXEDFILEINFO") else None
    numbers = [int(part) for part in version.split(".")] + [0]
    if fixed is None or four(fixed.FileVersionMS, fixed.FileVersionLS) != numbers \
            or four(fixed.ProductVersionMS, fixed.ProductVersionLS) != numbers:
        problems.append(f"the numeric file and product versions should be {numbers}")

    text = manifest(exe)
    if text is None:
        problems.append("no manifest")
    else:
        root = ElementTree.fromstring(text)
        identity = [(e.get("version"), e.get("processorArchitecture")) for e in root.iter()
                    if e.tag.endswith("assemblyIdentity")]
        if identity != [(f"{version}.0", architecture)]:
            problems.append(f"the manifest's assemblyIdentity should be version {version}.0 for {architecture},"
                            f" is {identity}")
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
