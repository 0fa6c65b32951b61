# SPDX-License-Identifier: MIT
"""Reads what Windows shows of cassa.exe: its icon, version information and manifest.

  exe.py VERSION PRODUCT_VERSION ARCHITECTURE PUBLISHER COPYRIGHT ICON PROGRAM.exe SYSTEM...

File Explorer's Properties must show the project's version (numbers and
text), the product's (a snapshot's mark included), a description short
enough for Task Manager, the product, the original and internal file names,
the publisher and the copyright that CMake gave (the copyright a ©, and
the MIT licence named in Italian), in an Italian block whose translation is
Italian, and every resource must be stored as Italian; the manifest must be
a win32 assembly of the version and the processor, ask for asInvoker without
uiAccess and name exactly the Windows versions SYSTEM..., each NAME={GUID} as
CMake's CASSA_WINDOWS_SYSTEMS gives it. Its icon, the one that Windows shows,
must be ICON, the .ico that the build drew, image for image, and have an
image of each size that Windows picks from (ICON_SIZES). It must import no
conversion of numbers from msvcrt.dll. Needs pefile (Debian: python3-pefile).
"""
import pathlib
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ITALIAN = "041004b0"
ITALIAN_LANGUAGE = 0x0410
UNICODE = 1200
# MinGW links conversions of its own, and libstdc++ has C++'s printf call
# them; Windows' msvcrt writes 1e+010 and 1.#INF, so a call to one of its
# own would print otherwise there than here.
NUMBERS = re.compile(r"printf|scanf|^_?(str|wcs)to[dfl]|^_?[aw]to(f|dbl|ldbl|flt)|^_[efg]cvt|^_set_output_format$",
                     re.I)
# Every mingw-w64 program imports these for the runtime's own reports (a
# failed pseudo-relocation, a math error in msvcrt's math functions).
RUNTIME = {"fprintf", "vfprintf"}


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


def systems(given, script, usage):
    """{GUID: name} of SYSTEM arguments, NAME={GUID} each; if one is not, or
    none is given, script ends, showing its usage."""
    pairs = [re.fullmatch(r"(.+)=(\{[-0-9a-f]+\})", system) for system in given]
    if not given or not all(pairs):
        sys.exit(f"{script}: each SYSTEM is NAME={{GUID}}, and there is one at least: {list(given)}\n{usage}")
    return {pair[2]: pair[1] for pair in pairs}


def system_problems(text, supported, what):
    """How the Windows versions that the manifest text names differ from
    supported, as systems() gives them; what names the manifest."""
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return [f"{what} is not XML ({error}), and Windows starts no program whose manifest is broken: {text!r}"]
    named = [e.get("Id", "").lower() for e in root.iter() if e.tag.endswith("supportedOS")]
    return [f"{what} does not name {system} ({guid}), one of CMakeLists.txt's CASSA_WINDOWS_SYSTEMS"
            for guid, system in supported.items() if guid not in named] + \
           [f"{what} names {guid}, which is none of CMakeLists.txt's CASSA_WINDOWS_SYSTEMS"
            for guid in dict.fromkeys(named) if guid not in supported]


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


def imported(exe, dll):
    """The names that the program imports from dll."""
    return [entry.name.decode() for table in getattr(exe, "DIRECTORY_ENTRY_IMPORT", [])
            if table.dll.decode().lower() == dll for entry in table.imports if entry.name]


def ico_images(data):
    """{(width, height, bits): image bytes} of a .ico file's images."""
    count = struct.unpack_from("<HHH", data)[2]
    images = {}
    for at in range(6, 6 + 16 * count, 16):
        width, height, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, at)
        images[(width or 256, height or 256, bits)] = data[offset:offset + size]
    return images


def icon_images(exe):
    """The images of the icon that Windows shows for a program, its first
    icon group, as ico_images() gives them; None if it has none."""
    resources = getattr(exe, "DIRECTORY_ENTRY_RESOURCE", None)
    kinds = {kind.id: kind.directory.entries for kind in (resources.entries if resources else [])}

    def data(entry):
        found = entry.directory.entries[0].data.struct
        return exe.get_data(found.OffsetToData, found.Size)
    groups = kinds.get(pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
    if not groups:
        return None
    icons = {entry.id: data(entry) for entry in kinds.get(pefile.RESOURCE_TYPE["RT_ICON"], [])}
    group = data(groups[0])
    images = {}
    for at in range(6, 6 + 14 * struct.unpack_from("<HHH", group)[2], 14):
        width, height, _, _, _, bits, _, number = struct.unpack_from("<BBBBHHIH", group, at)
        images[(width or 256, height or 256, bits)] = icons.get(number)
    return images


# The sizes that Windows picks a program's icon from: the Start menu and
# title bars 16 pixels, the desktop 32 and 48, Explorer's large views 256.
ICON_SIZES = [16, 32, 48, 256]


def image_sizes(images):
    return [f"{w}x{h} ({bits} bits)" for w, h, bits in sorted(images)]


def icon_problems(exe, ico, what, where):
    """How the icon that Windows shows for exe, a pefile.PE, differs from the
    .ico file ico, and from an icon of ICON_SIZES; what names the program and
    where the line that gives it its icon."""
    wanted = ico_images(pathlib.Path(ico).read_bytes())
    problems = []
    if sorted((w, h) for w, h, _ in wanted) != [(size, size) for size in ICON_SIZES]:
        problems.append(f"{what}'s icon {ico} has the images {image_sizes(wanted)}, and Windows picks one of"
                        f" {', '.join(f'{size}x{size}' for size in ICON_SIZES)} pixels: cmake/icon.cmake should"
                        f" draw it at each")
    shown = icon_images(exe)
    if shown is None:
        return [*problems, f"{what} has no icon, and Windows shows its own for it: {where} should give it {ico}"]
    if shown.keys() != wanted.keys():
        return [*problems, f"{what}'s icon has the images {image_sizes(shown)}, {ico} {image_sizes(wanted)}:"
                           f" {where} should give it {ico}"]
    return problems + [f"{what}'s {w}x{h} icon ({bits} bits) is not the one of {ico}: {where} should give it {ico}"
                       for (w, h, bits), image in sorted(wanted.items()) if shown[(w, h, bits)] != image]


def four(ms, ls):
    return [ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF]


def main(version, product, architecture, publisher, copyright_notice, icon, path, *given):
    supported = systems(given, "exe.py", __doc__)
    try:
        exe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as error:
        sys.exit(f"{path} cannot be read as a Windows program: {error}")
    problems = []
    blocks = strings(exe)
    shown = blocks.get(ITALIAN, {})
    # Windows wants the original file name without its extension as the
    # internal name of a program that has no other.
    wanted = {"FileVersion": version, "ProductVersion": product, "ProductName": "cassa",
              "OriginalFilename": "cassa.exe", "InternalName": "cassa",
              "CompanyName": publisher, "LegalCopyright": copyright_notice}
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
        identity = [(e.get("type"), e.get("version"), e.get("processorArchitecture")) for e in root.iter()
                    if e.tag.endswith("assemblyIdentity")]
        if identity != [("win32", f"{version}.0", architecture)]:
            problems.append(f"the manifest's assemblyIdentity should be type win32, version {version}.0,"
                            f" for {architecture}, is {identity}")
        requested = [e for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
        levels = [e.get("level") for e in requested]
        if levels != ["asInvoker"]:
            problems.append(f"requestedExecutionLevel should be asInvoker, is {levels}")
        # Windows starts a program that asks for uiAccess only if it is signed
        # and installed in a protected folder.
        access = [e.get("uiAccess") for e in requested]
        if access != ["false"]:
            problems.append(f"requestedExecutionLevel's uiAccess should be false, is {access}")
        problems += system_problems(text, supported, "the manifest")
    problems += icon_problems(exe, icon, "cassa.exe", "src/cassa.rc.in's ICON")
    conversions = [name for name in imported(exe, "msvcrt.dll") if NUMBERS.search(name) and name not in RUNTIME]
    if conversions:
        problems.append(f"it imports from msvcrt.dll {conversions}, which convert numbers as Windows' msvcrt does"
                        " (1e+010, 1.#INF), not as MinGW's")
    if problems:
        sys.exit(f"{path}, as Windows shows it:\n  " + "\n  ".join(problems)
                 + f"\n  version information: {blocks}")


if __name__ == "__main__":
    main(*sys.argv[1:])
