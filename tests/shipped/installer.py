# SPDX-License-Identifier: MIT
"""The Windows installer, as Windows shows it and as it installs, under Wine
in a fresh prefix of its own.

  installer.py VERSION SETUP.exe PUBLISHER INSTALL_FOLDER BITS WINE ICON SYSTEM...

PUBLISHER, INSTALL_FOLDER (the folder made in Program Files), BITS (32 or
64, as cassa.exe is built) and the SYSTEMs (NAME={GUID} each, the Windows
versions of CASSA_WINDOWS_SYSTEMS) are CMake's. Its version information
must be Italian and name cassa, VERSION and PUBLISHER, and its manifest, and
its uninstaller's, must ask for an administrator's rights, which Wine does
not check, and name exactly the SYSTEMs, as cassa.exe's does. /S installs
it silently, here first into another folder and then again into Program
Files, where exactly one installation must remain, in
INSTALL_FOLDER of the Program Files that the prefix's registry names for a
program of BITS: cassa.exe and the texts of the zip, and its uninstaller; a
Start menu folder cassa with shortcuts to cassa.exe and to the text in the
installer's language, and nothing else (the first install runs on a Windows
in Italian, LEGGIMI.txt, the one over it in English, README.txt, and the
PATH's cases below in German, which the installer does not speak, so
English); an entry in the list of installed programs, in the registry view
of BITS, with name, version and publisher, cassa.exe's icon, no Change or
Repair, the installed files' size in KB, the folder that it put on the PATH,
an uninstaller that is there, and a quiet uninstaller that is the same with
/S. The installed cassa.exe must
run, and write the dialogue that check.py holds it to (Wine's own lines on
its standard error, which a busy machine brings, are taken out and named,
not judged). That quiet
uninstaller must leave no file or folder that was not there before the
installer ran, even with Uninstall.exe held open for a while as a slow
original of its copy would hold it, and no registry key or value that names
cassa. A 64-bit
installer needs a 64-bit WINE (and its prefix). Needs pefile (Debian:
python3-pefile).

The installer's version information and the uninstaller's each describe
their own program; neither names Nullsoft in its resources or its pages'
texts, and the uninstaller's last page says that the removal is complete.
No text of their pages has two blanks in a row, and each window's title, once
the program has done, is its caption alone, in Italian and in English. Both
show ICON, cassa.exe's icon as the build drew it (CMake's), image for
image, in Explorer, their title bars and their pages' headers, and the
Start menu's cassa.lnk names no icon of its own, so that it shows
cassa.exe's.

Both tell every window that the environment changed (WM_SETTINGCHANGE
"Environment") where they change the PATH, which Explorer needs to hand the
new PATH on and Wine does not show: read from their code. So is the
installer's details list, which /S shows nowhere: the output folder once, and
on every way through the section that writes the PATH, one line of what
became of it.

/S puts the install folder on the system PATH (REG_EXPAND_SZ) once, whatever
the PATH was before and after installing over an installation, so that a new
cmd in another folder runs cassa by its name; the uninstaller takes out that
folder and leaves the PATH byte for byte as it was. A PATH that names the
folder already, or that NSIS's strings cannot hold with it, is left alone;
one that they hold with it to their last character (1,023) is not. Where
Wine would hand a new cmd the PATH cut short, only the registry is read.
"""
import lzma
import os
import pathlib
import pwd
import re
import select
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

import pefile

# check.py, the harness, is in tests/; exe.py, which reads Windows programs, in tests/consoles/.
TESTS = pathlib.Path(__file__).resolve().parent.parent
sys.path[:0] = [str(TESTS), str(TESTS / "consoles")]
import check  # noqa: E402
from exe import ITALIAN, icon_problems, manifest, strings, system_problems, systems  # noqa: E402

TEXTS = ["LEGGIMI.txt", "LICENSE.txt", "README.txt", "cassa.exe"]
# Under HKLM's Software key of a registry view.
CURRENT_VERSION = "Microsoft\\Windows\\CurrentVersion"
UNINSTALL = CURRENT_VERSION + "\\Uninstall\\cassa"
DEADLINE = 300
# NSIS's uninstaller runs from a copy of itself in the user's temporary
# folder, which it leaves for Windows to remove at the next start.
UNINSTALLER_COPY = re.compile(r"/drive_c/users/[^/]+/(.+/)?Temp/~nsu[^/]*\.tmp(/[^/]+)?$")


# Wine's own complaints on a program's standard error, which WINEDEBUG=-all
# silences only in part: its client's errors (such as "wine client
# error:c8: sendmsg: Socket operation on non-socket" on a busy machine) and
# its debug channels' lines. cassa writes none of these.
WINE_SAYS = re.compile(rb"(wine client error:|wine: |([0-9a-f]{4}:)?(fixme|err|warn|trace):)")


def wine_said(stderr):
    """A program's standard error without Wine's own lines, and those lines."""
    lines = stderr.splitlines(keepends=True)
    return (b"".join(line for line in lines if not WINE_SAYS.match(line)),
            [line for line in lines if WINE_SAYS.match(line)])


def version_information(path, version, publisher):
    shown = strings(pefile.PE(path)).get(ITALIAN, {})
    wanted = {"ProductName": "cassa", "ProductVersion": version, "CompanyName": publisher}
    problems = [f"{name} should be {value!r}, is {shown.get(name)!r}"
                for name, value in wanted.items() if shown.get(name) != value]
    legal = shown.get("LegalCopyright", "")
    if not legal.startswith("\u00a9 ") or publisher not in legal:
        problems.append(f"LegalCopyright should start with \u00a9 and name {publisher}: {legal!r}")
    return problems


def execution_level(text):
    """The levels that a program's manifest, text, asks Windows for; None if
    it is not XML."""
    try:
        return [e.get("level") for e in ElementTree.fromstring(text).iter()
                if e.tag.endswith("requestedExecutionLevel")] if text else []
    except ElementTree.ParseError:
        return None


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


def key_lines(prefix, key):
    """The lines of a key of HKLM in the prefix's registry file, or None."""
    text = (prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
    found = re.search(r"^\[" + re.escape(key.replace("\\", "\\\\")) + r"\][^\n]*\n(.*?)(?:\n\n|\Z)", text,
                      re.S | re.M | re.I)
    return found and found.group(1)


def registry(prefix, key):
    """The values of a key of HKLM, from the prefix's registry file, strings
    unquoted and double words in hexadecimal; None if there is no such key."""
    lines = key_lines(prefix, key)
    if lines is None:
        return None
    quoted = r'"((?:[^"\\]|\\.)*)"'
    return {re.sub(r"\\(.)", r"\1", name): re.sub(r"\\(.)", r"\1", string) or number
            for name, string, number in re.findall(rf"^{quoted}=(?:str\(2\):)?(?:{quoted}|dword:(\w+))$",
                                                   lines, re.M)}


def program(command):
    """The program that a Windows command line starts, and its arguments."""
    found = re.fullmatch(r'"([^"]*)"(?: (.*))?|(\S+)(?: (.*))?', command or "")
    return (found[1] or found[3], *(found[2] or found[4] or "").split()) if found else (None,)


def tree(*folders):
    """Every file and folder in them, symbolic links not followed."""
    return {path for folder in folders for path in folder.rglob("*")}


# NSIS keeps its pages' texts in its header, compressed with the files: a
# first header (a signature that names NSIS, the header's length, the whole
# length), then one LZMA stream (5 bytes of properties, no length) of the
# header and the files, each after its length. The header's table of blocks
# (offset, count) names where its strings begin (the 4th) and end (the 5th).
FIRST_HEADER = b"\xef\xbe\xad\xdeNullsoftInst"


def nsis_header(path):
    """The header of an NSIS program, uncompressed, or None."""
    data = pathlib.Path(path).read_bytes()
    at = data.find(FIRST_HEADER)
    if at < 0:
        return None
    length = struct.unpack_from("<I", data, at + 16)[0]
    stream = data[at + 24:]
    properties, dictionary = stream[0], struct.unpack_from("<I", stream, 1)[0]
    lzma1 = {"id": lzma.FILTER_LZMA1, "dict_size": dictionary,
             "lc": properties % 9, "lp": properties // 9 % 5, "pb": properties // 45}
    try:
        return lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=[lzma1]).decompress(stream[5:], length + 4)[4:]
    except lzma.LZMAError:
        return None


def block(header, number):
    """The offset and count of one of the header's blocks."""
    return struct.unpack_from("<iI", header, 4 + 8 * number)


def nsis_strings(path):
    """The texts compiled into an NSIS program, its LangStrings among them."""
    header = nsis_header(path)
    if header is None:
        return None
    (strings, _), (languages, _) = block(header, 3), block(header, 4)
    return header[strings:languages].decode("utf-16-le", errors="replace").split("\0")


# The 3rd block holds the instructions, 7 numbers each: the operation, then
# its arguments, strings given by where they start in the strings' block (in
# characters; a string may be the end of a longer one, so the strings alone
# cannot tell whether a SendMessage is there). SendMessage's are its output,
# window, message, wParam, lParam, and flags: 2 for an lParam passed as a
# string, the timeout times 4.
SEND_MESSAGE = 33


def string_at(header, offset):
    """The string that starts offset characters into the header's block of
    strings; None for a negative offset."""
    if offset < 0:
        return None
    start = block(header, 3)[0] + 2 * offset
    end = start
    while header[end:end + 2] not in (b"\0\0", b""):
        end += 2
    return header[start:end].decode("utf-16-le", errors="replace")


def instructions(header):
    """Each instruction of an NSIS program: its operation and six arguments."""
    entries, count = block(header, 2)
    return [struct.unpack_from("<7i", header, at) for at in range(entries, entries + 28 * count, 28)]


def broadcasts(path):
    """Whether an NSIS program tells every window that the environment
    changed (WM_SETTINGCHANGE, "Environment"), as Explorer needs to hand the
    new PATH on; Wine shows nothing of it."""
    header = nsis_header(path)
    if header is None:
        return False

    def number(offset):
        try:
            return int(string_at(header, offset) or "", 0)
        except ValueError:
            return None

    for which, _, window, message, _, lparam, flags in instructions(header):
        if which == SEND_MESSAGE and number(window) == 0xFFFF and number(message) == 0x1A and flags & 2 \
                and string_at(header, lparam) == "Environment":
            return True
    return False


# The details list ("Show details") shows a line for each DetailPrint (a
# text and 0; SetDetailsPrint gives a mode instead), and "Output folder:" for
# each SetOutPath (CREATE_DIRECTORY with 1; CreateDirectory gives 0);
# WriteReg* has the root, the key and the value's name. Return, Abort and
# Quit end a way through the code; each instruction that jumps names the
# places it goes on at, by their number + 1 (0: the next one), in the
# arguments of JUMPS (a MessageBox goes on at the next one for any other
# answer). The 2nd block holds the sections, each the number of its first
# instruction 12 bytes in and how many follow.
GOTO, UPDATE_TEXT, CREATE_DIRECTORY, MESSAGE_BOX, WRITE_REGISTRY = 2, 6, 11, 22, 51
ENDS = {1, 3, 4}
JUMPS = {GOTO: (0,), 12: (1, 2), 14: (0, 1), MESSAGE_BOX: (3, 5), 26: (2, 3), 28: (2, 3, 4), 34: (1, 2)}


def sections(header):
    """The number of each section's first instruction, and of the one after its last."""
    at, count = block(header, 1)
    size = (block(header, 2)[0] - at) // count if count else 0
    return [(first, first + length)
            for first, length in (struct.unpack_from("<2i", header, at + n * size + 12) for n in range(count))]


def ways(code, start, end, marks):
    """Each way through code from start to a Return or to end, as how many
    lines it shows in the details list (2 for two or more) and whether it
    passes an instruction that marks holds true of. A Call goes on at the
    next instruction: what the function prints is not counted."""
    found, seen, going = set(), set(), [(start, 0, False)]
    while going:
        state = going.pop()
        if state in seen:
            continue
        seen.add(state)
        at, lines, marked = state
        if not start <= at < end or code[at][0] in ENDS:
            found.add((lines, marked))
            continue
        which, *arguments = code[at]
        lines = min(lines + (which == UPDATE_TEXT and arguments[1] == 0), 2)
        marked = marked or marks(code[at])
        jumps = [arguments[n] for n in JUMPS.get(which, ())]
        following = {jump - 1 if jump > 0 else at + 1 for jump in jumps} or {at + 1}
        if which == MESSAGE_BOX:
            following.add(at + 1)
        going += [(place, lines, marked) for place in following]
    return found


def details(path):
    """What the installer's details list would show twice, or not at all,
    read from its code, since /S shows no list: its output folder once, and
    on every way through the section that writes the system PATH, one line
    of what became of it."""
    header = nsis_header(path)
    if header is None:
        return [f"the installer's code cannot be read from {path}"]
    code, problems = instructions(header), []
    folders = [at for start, end in sections(header) for at in range(start, end)
               if code[at][0] == CREATE_DIRECTORY and code[at][2]]
    if len(folders) != 1:
        problems.append(f"the installer's sections set the output folder {len(folders)} times (instructions"
                        f" {folders}), and its details list shows \"Output folder:\" each time:"
                        f" cmake/NSIS.template.in should set it once (File /r sets it again after its files)")

    def writes_path(instruction):
        key, name = (string_at(header, offset) or "" for offset in instruction[2:4])
        return instruction[0] == WRITE_REGISTRY and name.lower() == "path" \
            and key.lower().endswith("\\environment")

    writers = [(start, end) for start, end in sections(header)
               if any(writes_path(code[at]) for at in range(start, end))]
    if not writers:
        problems.append("no section of the installer writes the system PATH, so none can tell the details list"
                        " what became of it")
    for start, end in writers:
        for lines, wrote in sorted(ways(code, start, end, writes_path)):
            way = "writes it" if wrote else "leaves it alone"
            if lines != 1:
                problems.append(f"a way through the installer's section that writes the system PATH (instructions"
                                f" {start} to {end - 1}), one that {way}, shows"
                                f" {'no line' if lines == 0 else 'two lines or more'} of it in the details list:"
                                f" cmake/NSIS.template.in should DetailPrint what became of the PATH, once")
    return problems


# The 9th number after the header's blocks is the size of each language's
# table: its language, and 10 bytes in, where each of its strings starts (the
# program's caption the 2nd). Each page (16 numbers) names its kind 4 bytes
# in, the last one's COMPLETED, and its title's end 24 bytes in (a language's
# string as -1 - its number, or where a string starts). In a string, 1, 2 and
# 3 start a language's string, a Windows folder and a variable, given in the
# next character; 4 makes the next one plain.
COMPLETED = 5
ITALIAN_ID, ENGLISH_ID = 1040, 1033
LANGUAGE_NAMES = {ITALIAN_ID: "Italian", ENGLISH_ID: "English"}


def last_titles(path):
    """{language: the title of an NSIS program's window once it has done}:
    its caption, and its last page's end to it."""
    header = nsis_header(path)
    if header is None:
        return {}
    (pages, count), (tables, languages) = block(header, 0), block(header, 4)
    size = struct.unpack_from("<i", header, 4 + 8 * 8 + 8 * 4)[0]
    ends = [struct.unpack_from("<i", header, pages + 64 * n + 24)[0] for n in range(count)
            if struct.unpack_from("<i", header, pages + 64 * n + 4)[0] == COMPLETED]
    titles = {}
    for at in range(tables, tables + languages * size, size):
        table = struct.unpack_from(f"<{(size - 10) // 4}i", header, at + 10)

        def shown(reference):
            text = string_at(header, table[-1 - reference] if reference < 0 else reference) or ""
            parts, characters = [], iter(text)
            for character in characters:
                if character in "\1\2\3":
                    code = ord(next(characters, "\0"))
                    number = code & 0x7F | (code >> 8 & 0x7F) << 7
                    parts.append(shown(-1 - number) if character == "\1" else f"${{{number}}}")
                else:
                    parts.append(next(characters, "") if character == "\4" else character)
            return "".join(parts)

        titles[struct.unpack_from("<H", header, at)[0]] = shown(-2) + "".join(shown(end) for end in ends[-1:])
    return titles


def resources(path):
    """The bytes of every resource of a Windows program."""
    exe = pefile.PE(path)
    return [exe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
            for kind in exe.DIRECTORY_ENTRY_RESOURCE.entries for entry in kind.directory.entries
            for language in entry.directory.entries]


# What each program must say of itself, the texts that its pages must show
# or not (the uninstaller's last page had the installer's line), and its
# window's title, in each language, once it has done: its caption, as
# Modern UI leaves it (Debian's Italian uninstaller added "Disinstallazione
# completata" to "Disinstallazione di cassa").
OWN_TEXTS = [("installer", "Installazione di cassa", None, [], [],
              {ITALIAN_ID: "Installazione di cassa {}", ENGLISH_ID: "cassa {} Setup"}),
             ("uninstaller", "Disinstallazione di cassa", "Uninstall.exe",
              ["Disinstallazione completata", "Uninstall completed"],
              ["Installazione completata", ": Disisntallazione completata"],
              {ITALIAN_ID: "Disinstallazione di cassa {}", ENGLISH_ID: "cassa {} Uninstall"})]


def own_texts(setup, uninstaller, version, publisher):
    """The installer's and the uninstaller's version information and texts:
    each describes itself, and neither names the tool that made it."""
    problems = []
    for (what, description, name, shown, not_shown, titles), path in zip(OWN_TEXTS, (setup, uninstaller)):
        if not pathlib.Path(path).exists():
            problems.append(f"the {what} {path} is missing")
            continue
        information = strings(pefile.PE(path)).get(ITALIAN, {})
        wanted = {"FileDescription": description, "OriginalFilename": name or pathlib.Path(setup).name}
        problems += [f"the {what}'s {key} should be {value!r}, is {information.get(key)!r}"
                     for key, value in wanted.items() if information.get(key) != value]
        if path != setup:  # main() reads the installer's
            problems += [f"the {what}'s {problem}" for problem in version_information(path, version, publisher)]
        texts = nsis_strings(path)
        if texts is None:
            problems.append(f"the {what}'s texts cannot be read from {path}")
            continue
        problems += [f"the {what}'s pages should show {text!r}, and hold no such text" for text in shown
                     if text not in texts]
        problems += [f"the {what}'s pages should not show {text!r}" for text in not_shown if text in texts]
        doubled = [text for text in texts if "  " in text]
        if doubled:
            problems.append(f"the {what}'s pages show texts with two blanks in a row: {doubled}")
        last = last_titles(path)
        problems += [f"the {what}'s title once it has done, in {LANGUAGE_NAMES[language]}, should read"
                     f" {title.format(version)!r}, reads {last.get(language)!r}"
                     for language, title in titles.items()
                     if (last.get(language) or "").rstrip() != title.format(version)]
        named = [text for text in texts if "nullsoft" in text.lower()]
        named += [f"resource {data[:60]!r}..." for data in resources(path)
                  if b"nullsoft" in data.lower() or "nullsoft".encode("utf-16-le") in data.lower()]
        if named:
            problems.append(f"the {what} names Nullsoft: {named}")
    return problems


ENVIRONMENT = "System\\CurrentControlSet\\Control\\Session Manager\\Environment"
TYPES = {"str(2):": "REG_EXPAND_SZ", "": "REG_SZ"}
ALTRO = "C:\\altro"
WINE_PATH = "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem"
# Wine 8 hands a new process the system PATH's first 1,019 characters only
# (as stored, before %SystemRoot% is expanded); Windows hands on the whole.
WINE_HANDS_ON = 1019


def made_long(folder, length):
    """A PATH of Wine's own folders and others, as many as make it length
    characters with the folder added after a ';'. Each is shorter than
    MAX_PATH, or Wine's cmd would stop at it, too long, as it searched it."""
    filler = length - len(WINE_PATH + ";" + folder)
    count = -(-filler // 100)
    sizes = [filler // count + (i < filler % count) for i in range(count)]
    return WINE_PATH + "".join(";C:\\" + "abcdefghij"[i % 10] * (size - 4) for i, size in enumerate(sizes))


def path_cases_for(folder):
    """The system PATH before the installer runs, the folders it installs
    into in turn with /S (the last one stays), and whether the last must be
    added, for the folder in Program Files."""
    return [
        (f"a PATH whose last folder has no ';' after it, installed into {ALTRO} and then over it into"
         f" {folder}", WINE_PATH, [ALTRO, folder], True),
        (f"a PATH that ends in ';', names {folder}-old and is installed over twice",
         f"{folder}-old;" + WINE_PATH + ";c:\\Tools;", [folder, folder], True),
        ("a PATH that names the folder already, in other case", WINE_PATH + f";{folder.swapcase()};C:\\Tools",
         [folder], False),
        ("a PATH longer than the installer's strings of 1024 characters", WINE_PATH + ";C:\\" + "x" * 1000,
         [folder], False),
        ("a PATH that the folder would make longer than them", WINE_PATH + ";C:\\" + "x" * 950, [folder], False),
        # Their edge: 1,023 characters and the null that ends them.
        ("a PATH that the folder makes 1,023 characters long, the most that they hold", made_long(folder, 1023),
         [folder], True),
        ("a PATH that the folder would make 1,024 characters long", made_long(folder, 1024), [folder], False),
    ]


def system_path(prefix):
    """The system PATH's type and its value, as system.reg stores it (so equal values are equal bytes)."""
    value = re.search(r'^"path"=(str\(2\):|)"(.*)"$', key_lines(prefix, ENVIRONMENT) or "", re.M | re.I)
    return (TYPES[value.group(1)], value.group(2)) if value else (None, None)


def shown(stored):
    """A PATH as system.reg stores it, a run of one character as C*N."""
    kind, value = stored
    value = re.sub(r"(.)\1{19,}", lambda run: f"{run[1]}*{len(run[0])}", value or "")
    return f'{kind} "{value}"'


def folders(stored):
    """The folders of a PATH stored as system.reg stores it."""
    return re.sub(r"\\(.)", r"\1", stored or "").split(";")


def path_cases(windows, prefix, setup, version, target, start_menu):
    """The installer puts its folder on the system PATH once, the uninstaller
    takes out that folder and nothing else, and a new Command Prompt finds
    cassa through it. Here on a Windows in a language that the installer
    does not speak, where its Start menu's folder must be the English one."""
    problems = []
    language = LANGUAGES[-1][0]
    for what, before, installs, added in path_cases_for(target):
        windows("reg", "add", f"HKLM\\{ENVIRONMENT}", "/v", "PATH", "/t", "REG_EXPAND_SZ", "/d", before, "/f",
                language=language)
        stored = system_path(prefix)
        if stored[0] != "REG_EXPAND_SZ" or folders(stored[1]) != before.split(";"):
            problems.append(f"{what}: reg add should have set the PATH to {before!r}, system.reg holds"
                            f" {shown(stored)}")
            continue
        # NSIS reads /D= only unquoted, so a folder with a space, such as
        # Program Files, cannot be given; it is where the installer goes anyway.
        for folder in installs:
            windows(str(setup), "/S", *([] if folder == target else [f"/D={folder}"]), language=language)
        installed = system_path(prefix)
        folder = installs[-1]
        problems += [problem for problem in start_menu(language, folder) if problem not in problems]
        ours = [entry for entry in folders(installed[1]) if entry.lower() == folder.lower()]
        others = [entry for entry in folders(installed[1]) if entry.lower() != folder.lower()]
        if not added and installed != stored:
            problems.append(f"{what}: installed, the PATH should be as it was, {shown(stored)},"
                            f" is {shown(installed)}")
        elif added and (len(ours) != 1 or others != [e for e in before.split(";") if e.lower() != folder.lower()]
                        or installed[0] != "REG_EXPAND_SZ"):
            problems.append(f"{what}: installed, the PATH should be {shown(stored)} with {folder} added once,"
                            f" is {shown(installed)}")
        # Where Wine would hand it on cut short, only Windows would find cassa.
        if (added or ours) and len(";".join(folders(installed[1]))) <= WINE_HANDS_ON:
            ran = windows("cmd", "/c", "cd /d C:\\users\\Public && cassa --version", language=language)
            if not ran.stdout.startswith(f"cassa {version}\r\n".encode()) or ran.returncode != 0:
                problems.append(f"{what}: in C:\\users\\Public, a new cmd /c cassa --version should write"
                                f" 'cassa {version}', wrote {ran.stdout!r}, {ran.stderr!r},"
                                f" exit status {ran.returncode}")
        windows(f"{folder}\\Uninstall.exe", "/S", language=language)
        uninstalled = system_path(prefix)
        if uninstalled != stored:
            problems.append(f"{what}: uninstalled, the PATH should be as it was, {shown(stored)},"
                            f" is {shown(uninstalled)}")
    return problems


# Windows deletes no running program's file, nor one that a program holds
# open without leave to delete it. The quiet uninstaller starts a copy of
# itself and ends, and on a busy machine it may not have ended when the copy
# comes to delete it; under Wine it has, but for a stall. So Uninstall.exe
# is held open here (cmd's redirection shares it for reading only) while the
# copy uninstalls, until HELD seconds after it has deleted cassa.exe and the
# texts, and the copy must wait to delete it. The copy tries for 30 s, so it
# outlasts the hold with 27 s to spare; a copy that stalls before it tries
# only finds the hold shorter, or over, and passes.
HELD = 3


def uninstall_held(wine, environment, work, target, installed, quiet):
    """Runs the quiet uninstaller's command line quiet while Uninstall.exe in
    target (installed, in the prefix) is held open; what went wrong."""
    held = work / "held.txt"
    # More than a pipe takes, so that type waits for this script to read it.
    held.write_bytes(b"held\r\n" * 100_000)
    holder = work / "hold.cmd"
    holder.write_text(f'@type "{z_path(held)}" < "{target}\\Uninstall.exe"\r\n')
    holding = subprocess.Popen([wine, "cmd", "/c", z_path(holder)], env=environment, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    problems = []
    deadline = time.monotonic() + DEADLINE
    try:
        if not (select.select([holding.stdout], [], [], DEADLINE)[0] and os.read(holding.stdout.fileno(), 1)):
            problems.append(f"cmd /c {holder.read_text().strip()} held nothing open, so the quiet uninstaller"
                            f" ran with nothing held")
        # Its copy keeps standard output and error open after it has ended.
        subprocess.run([wine, *program(quiet)], env=environment, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=DEADLINE)
        until = deadline = time.monotonic() + DEADLINE
        while time.monotonic() < until:
            if until == deadline and not any((installed / name).exists() for name in TEXTS):
                until = time.monotonic() + HELD
            time.sleep(0.01)
    finally:
        # Read to the end, and the hold ends with type.
        while holding.poll() is None and time.monotonic() < deadline + DEADLINE:
            if select.select([holding.stdout], [], [], 0.1)[0]:
                os.read(holding.stdout.fileno(), 1 << 16)
        holding.kill()
        holding.wait()
        holding.stdout.close()
        subprocess.run(["wineserver", "-w"], env=environment, timeout=DEADLINE)
    if (installed / "Uninstall.exe").exists() and not problems:
        problems.append(f"{quiet} left Uninstall.exe, held open as a slow original would hold it, until {HELD} s"
                        f" after cassa.exe and the texts were deleted: cmake/NSIS.template.in's retry_delete"
                        f" should go on trying for 30 s")
    return problems


def z_path(path):
    """A path of this machine as Wine's drive Z: names it."""
    return "Z:" + str(path).replace("/", "\\")


# The languages that the installer runs in: Wine takes Windows' language
# from LC_ALL (none of these need be a locale of this machine's), and NSIS
# the installer's from Windows', or its first, English, on any other. Each
# with the text that the Start menu names beside cassa, in that language.
# The first install is Italian, the one over it English, so that the
# uninstaller that removes the first speaks another language than the
# installer that made it; the PATH's cases run in the last.
LANGUAGES = [("Italian", "it_IT.UTF-8", "LEGGIMI"), ("English", "en_US.UTF-8", "README"),
             ("German, which the installer does not speak", "de_DE.UTF-8", "README")]


def views(prefix):
    """{bits: the Software key of HKLM that a program of those bits sees}, in
    the prefix: 64-bit Windows shows a 32-bit program a key of its own."""
    text = (prefix / "system.reg").read_text(encoding="utf-8", errors="replace")
    if re.search(r"^#arch=win64$", text, re.M):
        return {64: "Software", 32: "Software\\Wow6432Node"}
    return {32: "Software"}


def main(version, setup, publisher, install_folder, bits, wine, icon, *system_arguments):
    if bits not in ("32", "64"):
        sys.exit(f"installer.py: BITS is 32 or 64, not {bits!r}\n{__doc__}")
    supported = systems(system_arguments, "installer.py", __doc__)
    bits = int(bits)
    problems = version_information(setup, version, publisher)
    with tempfile.TemporaryDirectory(prefix="cassa-installer-") as folder:
        prefix = pathlib.Path(folder) / "wine"
        # A home of its own: Wine links the user's Desktop and Documents to
        # it, so what an installer writes there is seen, and stays here.
        home = pathlib.Path(folder) / "home"
        home.mkdir()
        environment = {**os.environ, "WINEPREFIX": str(prefix), "WINEDEBUG": "-all", "HOME": str(home),
                       "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d", "LC_ALL": LANGUAGES[1][1]}
        locales = {language: locale for language, locale, _ in LANGUAGES}
        drive = prefix / "drive_c"

        def installed_file(path):
            """Whether a path of drive C: names a file there, letter case aside as on Windows."""
            found = drive if re.match(r"[Cc]:\\", path) else None
            for part in path[3:].split("\\"):
                found = next((p for p in found.iterdir() if p.name.lower() == part.lower()), None) \
                    if found and found.is_dir() else None
            return bool(found and found.is_file())

        def windows(*command, typed=None, language="English"):
            done = subprocess.run([wine, *command], env={**environment, "LC_ALL": locales[language]}, input=typed,
                                  capture_output=True, timeout=DEADLINE)
            subprocess.run(["wineserver", "-w"], env=environment, timeout=DEADLINE)
            return done

        def local(path):
            """Where a path of drive C: is in the prefix."""
            return drive.joinpath(*path[3:].split("\\"))

        windows("wineboot", "--init")
        # Where Windows puts and lists a program of BITS, and where it would
        # a program of the other kind: an installer that writes there is
        # told so.
        shown_to = views(prefix)
        if bits not in shown_to:
            sys.exit(f"{setup}: a {bits}-bit program needs a {bits}-bit Windows, and {wine} made a"
                     f" {max(shown_to)}-bit prefix")
        program_files = {kind: registry(prefix, software + "\\" + CURRENT_VERSION)["ProgramFilesDir"]
                         for kind, software in shown_to.items()}
        folders_of = {kind: f"{files}\\{install_folder}" for kind, files in program_files.items()}
        target = folders_of[bits]
        uninstall = f"{shown_to[bits]}\\{UNINSTALL}"
        before = tree(drive, home)
        copy = pathlib.Path(folder) / "setup.exe"
        copy.write_bytes(pathlib.Path(setup).read_bytes())
        menu = drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "cassa"

        def start_menu(language, folder):
            """What is wrong with the Start menu's folder cassa, installed
            into folder on a Windows in language: cassa.lnk and the text's,
            to their files, and nothing else."""
            text = next(text for name, _, text in LANGUAGES if name == language)
            wanted = {"cassa.lnk": "cassa.exe", f"{text}.lnk": f"{text}.txt"}
            held = sorted(path.name for path in menu.iterdir()) if menu.is_dir() else []
            problems = [] if held == sorted(wanted) else [
                f"installed on a Windows in {language}, the Start menu's folder cassa should hold"
                f" {sorted(wanted)}, holds {held}"]
            for link, name in wanted.items():
                pointed = shortcut_target(menu / link) if (menu / link).exists() else None
                if (menu / link).exists() and pointed != f"{folder}\\{name}":
                    problems.append(f"installed on a Windows in {language}, the Start menu's {link} should point"
                                    f" to {folder}\\{name}, points to {pointed}")
            return problems

        windows(str(copy), "/S", f"/D={ALTRO}", language=LANGUAGES[0][0])
        first = registry(prefix, uninstall) or {}
        if first.get("InstallLocation") != ALTRO or not (drive / "altro" / "cassa.exe").exists():
            problems.append(f"/S /D={ALTRO} should install into {ALTRO}; the registry says {first}")
        problems += start_menu(LANGUAGES[0][0], ALTRO)
        windows(str(copy), "/S", language=LANGUAGES[1][0])
        problems += start_menu(LANGUAGES[1][0], target)

        installed = local(target)
        entry = registry(prefix, uninstall) or {}
        # The list shows cassa.exe's icon, and offers no Change or Repair,
        # which an NSIS uninstaller cannot do (NoModify and NoRepair, double
        # words 1); PathEntry is what the uninstaller takes out of the PATH.
        wanted = {"DisplayName": "cassa", "DisplayVersion": version, "Publisher": publisher,
                  "InstallLocation": target, "DisplayIcon": f"{target}\\cassa.exe",
                  "NoModify": "00000001", "NoRepair": "00000001", "PathEntry": target}
        problems += [f"the uninstall entry's {name} should be {value!r}, is {entry.get(name)!r}"
                     for name, value in wanted.items() if entry.get(name) != value]
        for kind, software in shown_to.items():
            if kind != bits and registry(prefix, f"{software}\\{UNINSTALL}") is not None:
                problems.append(f"the uninstall entry is in HKLM\\{software}, the registry of {kind}-bit"
                                f" programs, where Windows does not list a {bits}-bit one: it should be in"
                                f" HKLM\\{uninstall}")
            if kind != bits and local(folders_of[kind]).exists():
                problems.append(f"cassa was installed into {folders_of[kind]}, the Program Files of {kind}-bit"
                                f" programs: a {bits}-bit one belongs in {target}")
        if (drive / "altro").exists():
            problems.append(f"the installation in {ALTRO} is still there beside the new one")
        files = sorted(p.name for p in installed.iterdir()) if installed.exists() else []
        if files != sorted([*TEXTS, "Uninstall.exe"]):
            problems.append(f"{installed} should hold {TEXTS} and Uninstall.exe, holds {files}")
        # Windows' Settings shows it as the program's size, in KB: from the
        # installed files' bytes summed and rounded down to the sum of each
        # one's rounded up.
        sizes = [path.stat().st_size for path in installed.iterdir() if path.is_file()] \
            if installed.exists() else []
        least, most = sum(sizes) // 1024, sum(-(-size // 1024) for size in sizes)
        estimated = entry.get("EstimatedSize")
        kb = int(estimated, 16) if re.fullmatch(r"[0-9a-f]{8}", estimated or "") else None
        if kb is None or not (0 < kb and least <= kb <= most):
            problems.append(f"the uninstall entry's EstimatedSize should be a double word, the installed files'"
                            f" size in KB, {least} to {most} ({sum(sizes)} bytes in {len(sizes)} files), is"
                            f" {estimated!r}" + ("" if kb is None else f", {kb} KB"))
        # Without an icon of its own (the link's HasIconLocation), a shortcut shows its program's.
        link = menu / "cassa.lnk"
        if link.exists() and struct.unpack_from("<I", link.read_bytes(), 20)[0] & 0x40:
            problems.append("the Start menu's cassa.lnk names an icon of its own, not cassa.exe's:"
                            " cmake/NSIS.template.in's CreateShortCut should give it none")
        case = check.read_table(TESTS / "behaviour" / "cases.txt")["amount: a half price"]
        ran = windows(f"{target}\\cassa.exe", typed=case.typed)
        expected = check.expected(case, b"\r\n")
        stderr, wine_lines = wine_said(ran.stderr)
        if (ran.stdout, stderr, ran.returncode) != expected:
            problems.append(f"the installed cassa.exe, given '4.5 3', should write {expected[0]!r} and"
                            f" {expected[1]!r} on standard error, exit status {expected[2]}; wrote {ran.stdout!r},"
                            f" {stderr!r}, exit status {ran.returncode}"
                            + (f" (and Wine wrote, taken out: {wine_lines!r})" if wine_lines else ""))
        elif wine_lines:
            print(f"the installed cassa.exe: Wine's own lines, taken out of its standard error: {wine_lines!r}")

        problems += own_texts(setup, installed / "Uninstall.exe", version, publisher)
        problems += details(setup)
        for what, path, where in (("the installer", pathlib.Path(setup), "MUI_ICON"),
                                  ("the installed Uninstall.exe", installed / "Uninstall.exe", "MUI_UNICON")):
            if path.exists():
                problems += icon_problems(pefile.PE(path), icon, what, f"cmake/NSIS.template.in's {where}")
        for name, path in (("installer", setup), ("uninstaller", installed / "Uninstall.exe")):
            if os.path.exists(path) and not broadcasts(path):
                problems.append(f"the {name} {path} does not tell Windows that the environment changed"
                                f" (SendMessage HWND_BROADCAST WM_SETTINGCHANGE \"STR:Environment\", in"
                                f" cmake/NSIS.template.in), so Explorer would go on handing the old PATH on")

        # Windows asks for an administrator's rights only where the manifest
        # says so, and Program Files and HKLM need them.
        for name, path in (("the installer", setup), ("the uninstaller", installed / "Uninstall.exe")):
            text = manifest(pefile.PE(path)) if os.path.exists(path) else None
            levels = execution_level(text) if os.path.exists(path) else None
            if levels != ["requireAdministrator"]:
                problems.append(f"{name}'s manifest should ask for requireAdministrator, asks for {levels}")
            if text:
                problems += system_problems(text, supported, f"{name}'s manifest")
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
            quiet = f'"{target}\\Uninstall.exe" /S'
        problems += uninstall_held(wine, environment, pathlib.Path(folder), target, installed, quiet)
        left = sorted(str(path.relative_to(folder)) for path in tree(drive, home) - before
                      if not UNINSTALLER_COPY.search(path.as_posix()))
        if left:
            problems.append(f"{quiet} left what the installer made: {left}")
        # Wine names the profile after the login, which may itself say cassa
        # (cassa-ci): only what names cassa besides it is left behind.
        login = pwd.getpwuid(os.getuid()).pw_name.lower()
        for hive in ("system.reg", "user.reg"):
            named = [line for line in (prefix / hive).read_text(encoding="utf-8", errors="replace").splitlines()
                     if "cassa" in line.lower().replace(login, "")]
            if named:
                problems.append(f"{quiet} left in {hive}: {named}")
        problems += path_cases(windows, prefix, copy, version, target, start_menu)
    if problems:
        sys.exit(f"{setup}:\n  " + "\n  ".join(problems))
    print(f"{setup}: installed, ran and uninstalled cleanly")


if __name__ == "__main__":
    if len(sys.argv) < 9:
        sys.exit(f"usage: installer.py VERSION SETUP.exe PUBLISHER INSTALL_FOLDER BITS WINE ICON SYSTEM...\n{__doc__}")
    main(*sys.argv[1:])
