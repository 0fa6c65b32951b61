# SPDX-License-Identifier: MIT
"""exe.py tried on what it must reject: copies of cassa.exe with one fault
each written into its bytes, as many bytes as were there so that nothing
else moves, and one with an icon drawn without one of its sizes, given with
a cassa.ico drawn so too. An exe.py that passed one would pass a cassa.exe
with that fault; the copy left as it is must pass, to show that it is not
simply always false.

  exe-test.py VERSION PRODUCT_VERSION ARCHITECTURE PUBLISHER COPYRIGHT ICON PROGRAM.exe SYSTEM...

PUBLISHER, COPYRIGHT, ICON and the SYSTEMs are CMake's, which exe.py is
given in turn.

Needs pefile (Debian: python3-pefile).
"""
import concurrent.futures
import pathlib
import subprocess
import sys
import tempfile

import pefile

HERE = pathlib.Path(__file__).parent
TESTS = HERE.parent
sys.path.insert(0, str(TESTS / "consoles"))
from exe import systems  # noqa: E402


def once(old, new):
    """The bytes old, found once in the program, replaced by new."""
    def patch(data, _):
        if len(old) != len(new) or data.count(old) != 1:
            return f"{old!r} is not in it once, to be replaced by as many bytes"
        at = data.index(old)
        data[at:at + len(old)] = new
        return None
    return patch


def renamed(new):
    """A function that the program imports once from msvcrt.dll, of as many
    characters as new, renamed new: the first such in alphabetical order,
    since each processor's runtime imports others."""
    def patch(data, exe):
        imports = [entry for table in exe.DIRECTORY_ENTRY_IMPORT if table.dll.lower() == b"msvcrt.dll"
                   for entry in table.imports if entry.name]
        names = [entry.name for entry in imports]
        once = sorted(name for name in names if names.count(name) == 1 and len(name) == len(new))
        if not once:
            return f"it imports no function of {len(new)} characters from msvcrt.dll once, to be renamed {new}"
        at = next(entry.name_offset for entry in imports if entry.name == once[0])
        data[at:at + len(new)] = new.encode()
        return None
    return patch


def first(kind, change):
    """The first resource of kind (RT_ICON, RT_GROUP_ICON) changed in place:
    change(data, entry, at, size) gets the program's bytes, the kind's entry
    in the resource directory, and where the resource's bytes are."""
    def patch(data, exe):
        kinds = [entry for entry in getattr(exe, "DIRECTORY_ENTRY_RESOURCE", None).entries
                 if entry.id == pefile.RESOURCE_TYPE[kind]]
        if not kinds:
            return f"it has no {kind} resource"
        found = kinds[0].directory.entries[0].directory.entries[0].data.struct
        change(data, kinds[0], exe.get_offset_from_rva(found.OffsetToData), found.Size)
        return None
    return patch


def unknown_kind(data, entry, _at, _size):
    """A kind that no resource has, so that Windows finds none of it."""
    data[entry.struct.get_file_offset()] = 0xF0


def pixel_changed(data, _entry, at, size):
    """A byte amid an image's pixels other: another icon of the same sizes."""
    data[at + size // 2] ^= 0xFF


def image_left_out(data, _entry, at, _size):
    """The icon group's count of images one less: its last is not shown."""
    data[at + 4] -= 1


def last_size_left_out(data):
    """A .ico file's count of images one less: its last is not there."""
    data[4] -= 1


def utf16(text):
    return text.encode("utf-16-le")


def other(text):
    """As many characters as text, the last one another."""
    return text[:-1] + ("?" if text.endswith("!") else "!")


# A GUID of no Windows, of a GUID's length, to write over one of the manifest's.
NO_SYSTEM = "{00000000-0000-0000-0000-000000000000}"


def stand_ins(publisher, copyright_notice, supported):
    """What each copy shows, how it is made, what exe.py must say of it, and
    how the .ico given with it is made, if it is not the build's own. A
    value of the version information is found whole, between its nulls;
    another publisher or copyright keeps the copyright's form, so that only
    its comparison with CMake's can find it. supported: the systems that
    the manifest must name, as exe.systems() gives them."""
    return [
        ("the program itself", None, ""),
        ("a manifest that asks for uiAccess", once(b'uiAccess="false"', b'uiAccess="true" '),
         "uiAccess should be false, is ['true']"),
        ("a manifest of a win64 assembly", once(b'type="win32"', b'type="win64"'),
         "assemblyIdentity should be type win32"),
        ("a manifest that asks for the highest level the user has",
         once(b'        <requestedExecutionLevel level="asInvoker"', b' <requestedExecutionLevel level="highestAvailable"'),
         "requestedExecutionLevel should be asInvoker, is ['highestAvailable']"),
        ("another internal name", once(utf16("InternalName\0cassa"), utf16("InternalName\0setup")),
         "InternalName should be 'cassa', is 'setup'"),
        ("msvcrt.dll's sprintf imported", renamed("sprintf"), "imports from msvcrt.dll ['sprintf']"),
        ("msvcrt.dll's strtod imported", renamed("strtod"), "imports from msvcrt.dll ['strtod']"),
        ("msvcrt.dll's sscanf imported", renamed("sscanf"), "imports from msvcrt.dll ['sscanf']"),
        ("msvcrt.dll's _gcvt imported", renamed("_gcvt"), "imports from msvcrt.dll ['_gcvt']"),
        ("another publisher", once(utf16(f"\0{publisher}\0"), utf16(f"\0{other(publisher)}\0")),
         f"CompanyName should be {publisher!r}, is {other(publisher)!r}"),
        ("no icon", first("RT_GROUP_ICON", unknown_kind), "cassa.exe has no icon"),
        ("another icon, of the same sizes", first("RT_ICON", pixel_changed), "icon (32 bits) is not the one of"),
        ("an icon without one of its sizes", first("RT_GROUP_ICON", image_left_out), "cassa.exe's icon has the images"),
        # As cmake/icon.cmake would make both if it drew one size less.
        ("an icon without one of its sizes, as the cassa.ico given", first("RT_GROUP_ICON", image_left_out),
         "and Windows picks one of 16x16, 32x32, 48x48, 256x256 pixels", last_size_left_out),
        ("another copyright", once(utf16(f"\0{copyright_notice}\0"), utf16(f"\0{other(copyright_notice)}\0")),
         f"LegalCopyright should be {copyright_notice!r}, is {other(copyright_notice)!r}"),
        # Each system left out in turn: an exe.py that looked at one only would pass the others.
        *[(f"a manifest that does not name {system}", once(guid.encode(), NO_SYSTEM.encode()),
           f"the manifest does not name {system} ({guid})") for guid, system in supported.items()],
        # One that looked only for the systems it was given would pass one that named another too.
        ("a manifest that names another system in place of one of CMake's", once(next(iter(supported)).encode(), NO_SYSTEM.encode()),
         f"the manifest names {NO_SYSTEM}, which is none of"),
    ]


def main(version, product, architecture, publisher, copyright_notice, icon, program, *system_arguments):
    supported = systems(system_arguments, "exe-test.py", __doc__)
    copies = stand_ins(publisher, copyright_notice, supported)
    original = pathlib.Path(program).read_bytes()
    exe = pefile.PE(data=original)
    work = tempfile.TemporaryDirectory(prefix="cassa-exe-test-")

    def run(number, patch, drawn):
        data = bytearray(original)
        unmade = patch(data, exe) if patch else None
        if unmade:
            return f"the stand-in cannot be made: {unmade}", None
        copy = pathlib.Path(work.name) / f"{number}" / "cassa.exe"
        copy.parent.mkdir()
        copy.write_bytes(data)
        given = icon
        if drawn:
            given = copy.parent / "cassa.ico"
            ico = bytearray(pathlib.Path(icon).read_bytes())
            drawn(ico)
            given.write_bytes(ico)
        try:
            done = subprocess.run([sys.executable, "-B", str(TESTS / "consoles" / "exe.py"), version, product, architecture,
                                   publisher, copyright_notice, str(given), str(copy), *system_arguments],
                                  capture_output=True, text=True, timeout=60)
            return done.stdout + done.stderr, done.returncode
        except subprocess.TimeoutExpired as late:
            return f"{late.stdout or ''}{late.stderr or ''}", "none: killed after 60 s"

    with work, concurrent.futures.ThreadPoolExecutor(max_workers=len(copies)) as pool:
        results = list(pool.map(run, range(len(copies)), [patch for _, patch, *_ in copies],
                                [stand_in[3] if len(stand_in) > 3 else None for stand_in in copies]))
    failed = 0
    for (name, patch, says, *_), (output, status) in zip(copies, results):
        must_pass = patch is None
        if status is not None and (status == 0) == must_pass and says in output:
            print(f"ok: exe.py {'passes' if must_pass else 'fails'} {name}")
        else:
            failed += 1
            expected = "to pass" if must_pass else f"to fail, saying {says!r}"
            print(f"FAIL: {name}\n    expected exe.py {expected}\n    got exit status {status} and output:\n"
                  + "".join(f"    {line}\n" for line in output.splitlines()))
    print(f"exe-test: {len(copies) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(*sys.argv[1:])
