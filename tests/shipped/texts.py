# SPDX-License-Identifier: MIT
"""Checks of the texts that ship, at their sources, each failure naming the
file and the line to change.

  texts.py changelog DATE DATE_NUMBERS VERSION CONTACT INSTALL_DPKG
      doc/changelog's newest entry, as dpkg-parsechangelog reads it, is for
      VERSION, the project's as CMake reads CMakeLists.txt, goes to a
      distribution (not UNRELEASED, which never ships), is signed by
      CONTACT, the package's maintainer, and is dated a day of the calendar,
      the one that the build dates the manuals by: DATE and DATE_NUMBERS,
      as cmake/changelog.cmake makes them; dpkg warns of nothing in the
      changelog. Where dpkg-parsechangelog is missing, says how to install
      it (INSTALL_DPKG) and exits 77 (skipped).
  texts.py translation INSTALL_PO4A
      po4a, run on a copy of doc/ as the install runs it: doc/po/it.po has a
      translation, not fuzzy, of every English text, is as make translation
      writes it, and the Italian Windows text has no line over 79 columns.
      Where po4a is missing, says how to install it and exits 77 (skipped).
  texts.py manuals INSTALL_MAN LANGUAGE=PAGE...
      each manual page as man shows it in 80 columns (MANWIDTH=80): headed
      by its own volume's name (English, "General Commands Manual", not
      groff's "BSD General Commands Manual"; Italian, "Manuale dei comandi
      generali"), no line over 80 columns, and each line that it quotes of
      the program's messages on one line. Where man is missing, says how to
      install it and exits 77 (skipped).
  texts.py removal README SHIPPED
      the README's lines that remove the tarball's install name every file
      that the tarball ships (SHIPPED, tests/shipped/shipped.txt), each
      folder of it, and nothing else.
  texts.py width LIMIT FILE...
      no line of FILE is over LIMIT columns, Markdown's tables aside.
  texts.py copyright YEARS DATE
      the copyright's years, CASSA_COPYRIGHT_YEARS as CMake reads it (what
      --version and cassa.exe show), end with the year of DATE, the newest
      release's (doc/changelog), and LICENSE's copyright line gives them.

Each runs in the sources, and names their files from there. Columns are
characters, not bytes: an accented letter is one.
"""
import datetime
import difflib
import email.utils
import os
import re
import shutil
import subprocess
import sys
import tempfile

from check import HOMES, pattern, po_entries, po_string

SKIPPED = 77
# The Windows texts' width, to which check-dist holds LEGGIMI.txt as shipped.
WINDOWS_WIDTH = 79
# Enough of a difference to see what make translation would change.
DIFFERENCE_SHOWN = 60
# Where CMakeLists.txt gives the version and the package's maintainer, for
# the messages; CMake reads them, and gives them to the changelog's check.
PROJECT = r"^\s*project\("
CONTACT = r"^\s*set\(CPACK_PACKAGE_CONTACT\b"
YEARS = r"^\s*set\(CASSA_COPYRIGHT_YEARS\b"


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def fields(text):
    """The "Name: value" lines of dpkg-parsechangelog's output, as a dict."""
    return dict(line.split(": ", 1) for line in text.splitlines() if re.match(r"^\S+: ", line))


def calendar_day(date):
    """The day of a changelog date, in its own time zone; None for a day that
    the calendar has not, such as 31 Nov, or not on that week day."""
    parts = email.utils.parsedate_tz(date)
    try:
        day = datetime.date(*parts[:3])
    except (TypeError, ValueError):
        return None
    return day if date.startswith(day.strftime("%a, ")) else None


def line_of(pattern, path):
    """The number of the first line of path that pattern matches, for a
    message that names it; 1 if none does."""
    lines = read(path).splitlines()
    return next((number for number, line in enumerate(lines, 1) if re.search(pattern, line)), 1)


def changelog(date, date_numbers, version, contact, install_dpkg):
    if not shutil.which("dpkg-parsechangelog"):
        print(f"skipped: dpkg-parsechangelog, which reads doc/changelog, is missing: {install_dpkg}")
        sys.exit(SKIPPED)
    # --all: dpkg reads the newest entry alone unless asked for more, and
    # warns only of what it reads; the fields are still the newest entry's.
    dpkg = subprocess.run(["dpkg-parsechangelog", "-l", "doc/changelog", "--all"],
                          capture_output=True, text=True, timeout=30)
    if dpkg.returncode != 0:
        sys.exit(f"dpkg-parsechangelog -l doc/changelog --all cannot read it (status {dpkg.returncode}):\n"
                 f"{dpkg.stderr}")
    problems = []
    if dpkg.stderr:
        problems.append(f"dpkg-parsechangelog -l doc/changelog --all should warn of nothing; it warns:\n"
                        f"{dpkg.stderr}")
    entry = fields(dpkg.stdout)
    lines = read("doc/changelog").splitlines()
    heading = next((number for number, line in enumerate(lines, 1) if line.strip()), 1)
    # The newest entry's trailer, or where the entry ends without one: the
    # next entry's heading, which dpkg's warning names too.
    trailer = next((number for number, line in enumerate(lines, 1)
                    if number > heading and re.match(r" -- |\S", line)), len(lines))

    # How the release steps in HACKING.md write an entry: dch, left to
    # itself, writes UNRELEASED and the user's own login@host.
    dch = "dch --changelog doc/changelog -m"
    if entry.get("Version") != version:
        problems.append(f"doc/changelog:{heading}: the newest entry is for {entry.get('Version')}, but "
                        f"CMakeLists.txt:{line_of(PROJECT, 'CMakeLists.txt')} makes the version "
                        f"{version}: add an entry for {version} ({dch} -v {version} -D unstable, or by hand), "
                        f"or give project() the entry's version")
    if "UNRELEASED" in entry.get("Distribution", "").split():
        problems.append(f"doc/changelog:{heading}: the newest entry goes to {entry['Distribution']}, which "
                        f"never ships: dch writes it unless given -D; make it unstable "
                        f"({dch} --release -D unstable, or by hand)")
    if entry.get("Maintainer") != contact:
        problems.append(f"doc/changelog:{trailer}: the newest entry is signed {entry.get('Maintainer')!r}, but "
                        f"the package's maintainer is {contact!r} (CMakeLists.txt:"
                        f"{line_of(CONTACT, 'CMakeLists.txt')}): sign it so (dch -m keeps the signature "
                        f"of the entry before it; DEBFULLNAME and DEBEMAIL give another)")

    # What the manuals' footers show; dpkg takes 31 Nov without a warning.
    day = calendar_day(entry.get("Date", ""))
    if not day:
        problems.append(f"doc/changelog:{trailer}: the newest entry's date, {entry.get('Date')!r}, is no day "
                        f"of the calendar, or not that week day")
    else:
        if date != f"{day:%B} {day.day}, {day.year}":
            problems.append(f"doc/changelog:{trailer}: the manuals' date should be {day:%B} {day.day}, "
                            f"{day.year}; cmake/changelog.cmake makes it {date!r}")
        # The Italian manual's.
        if date_numbers != f"{day:%Y-%m-%d}":
            problems.append(f"doc/changelog:{trailer}: the Italian manual's date should be {day:%Y-%m-%d}; "
                            f"cmake/changelog.cmake makes it {date_numbers!r}")

    if problems:
        sys.exit("\n".join(problems))
    print(f"doc/changelog:{heading}: the newest entry is for {version}, dated {entry['Date']} "
          f"({date}; {date_numbers})")


def translation(install_po4a):
    if not shutil.which("po4a"):
        print(f"skipped: po4a not found, so the translation is not checked: {install_po4a}")
        sys.exit(SKIPPED)
    problems = []
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree("doc", f"{work}/doc")
        os.makedirs(f"{work}/build/po")
        # As cmake/translate.cmake runs it: --force, since a copy makes the
        # outputs newer than their sources.
        po4a = subprocess.run(["po4a", "--force", "doc/po4a.cfg"], cwd=work,
                              capture_output=True, text=True, timeout=100)
        if po4a.returncode != 0:
            sys.exit(f"po4a --force doc/po4a.cfg should end with status 0; got {po4a.returncode} and:\n"
                     f"{po4a.stderr}{po4a.stdout}")
        committed, updated = read("doc/po/it.po"), read(f"{work}/doc/po/it.po")
        italian = f"{work}/build/po/windows.txt.it.in"
        windows = read(italian).splitlines() if os.path.exists(italian) else None

    for entry in po_entries(updated):
        translated = po_string(entry.msgstr)
        lacks = "a translation, not fuzzy," if "fuzzy" in entry.flags else "a translation" if not translated else None
        if lacks:
            problems.append(f"{', '.join(entry.references)}: doc/po/it.po lacks {lacks} of this text: "
                            f"{po_string(entry.msgid)!r}")
    if problems:
        problems.append("Run make translation, translate these texts in doc/po/it.po and remove their "
                        "fuzzy marks.")
    if updated != committed:
        difference = list(difflib.unified_diff(committed.splitlines(keepends=True),
                                               updated.splitlines(keepends=True),
                                               "doc/po/it.po", "doc/po/it.po as po4a writes it"))
        if len(difference) > DIFFERENCE_SHOWN:
            more = len(difference) - DIFFERENCE_SHOWN
            difference[DIFFERENCE_SHOWN:] = [f"... and {more} lines more\n"]
        problems.append("doc/po/it.po is not as make translation writes it from the English texts: "
                        "run make translation, and commit what it changes:\n" + "".join(difference))

    if windows is not None:
        translations = po_entries(committed)
        for number, line in enumerate(windows, 1):
            if len(line) > WINDOWS_WIDTH:
                where = [f"doc/po/it.po:{entry.msgstr[0][0]} (from {', '.join(entry.references)})"
                         for entry in translations if line.strip() in po_string(entry.msgstr)]
                problems.append(f"{' '.join(where) or 'doc/po/it.po'}: line {number} of the Italian Windows "
                                f"text is {len(line)} columns, over {WINDOWS_WIDTH}: {line}")
    elif not problems:
        problems.append(f"po4a wrote no Italian Windows text:\n{po4a.stderr}{po4a.stdout}")

    if problems:
        sys.exit("\n".join(problems))


VOLUMES = {"en": "General Commands Manual", "it": "Manuale dei comandi generali"}
MAN_WIDTH = 80


def manuals(install_man, *pages):
    if not shutil.which("man"):
        print(f"skipped: man not found, so the manuals are not rendered: {install_man}")
        sys.exit(SKIPPED)
    lines = {line.strip() for text, _ in HOMES.values() for line in text.split(b"\n") if len(line.strip()) > 20}
    problems = []
    for language, page in (argument.split("=", 1) for argument in pages):
        done = subprocess.run(["man", "-l", page], capture_output=True, timeout=60,
                              env=dict(os.environ, MANWIDTH=str(MAN_WIDTH), LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="",
                                       MANPAGER="cat", PAGER="cat"))
        # Bold and underline are overstruck: a character, a backspace, a character.
        shown = re.sub(r".\x08", "", done.stdout.decode(errors="replace")).expandtabs()
        if done.returncode != 0 or not shown.strip():
            problems.append(f"man -l {page} should show the page with status 0; got {done.returncode} and:\n"
                            f"{done.stderr.decode(errors='replace')}")
            continue
        header = shown.splitlines()[0]
        if header.split() != ["CASSA(1)", *VOLUMES[language].split(), "CASSA(1)"]:
            problems.append(f"{page}: man heads it {header.strip()!r}, not CASSA(1) {VOLUMES[language]} CASSA(1);"
                            f" cmake/translate.cmake makes its header")
        for number, line in enumerate(shown.splitlines(), 1):
            if len(line) > MAN_WIDTH:
                problems.append(f"{page}: man's line {number} is {len(line)} columns wide, over {MAN_WIDTH}"
                                f" (doc/cassa.1.in, or its translation in doc/po/it.po): {line.strip()}")
        for message in sorted(lines):
            for found in re.finditer(pattern(message), shown):
                if "\n" in found[0]:
                    quoted = " / ".join(part.strip() for part in found[0].splitlines())
                    problems.append(f"{page}: man breaks a line of the program's over two: {quoted}"
                                    f" (doc/cassa.1.in: a literal display keeps it whole)")
    if problems:
        sys.exit("\n".join(problems))


def width(limit, paths):
    wide = []
    for path in paths:
        table = path.endswith(".md")
        for number, line in enumerate(read(path).splitlines(), 1):
            if len(line) > limit and not (table and line.lstrip().startswith("|")):
                wide.append(f"{path}:{number}: {len(line)} columns, over {limit}: {line}")
    if wide:
        sys.exit("\n".join(wide))


def removal(readme, shipped):
    """The README's removal commands, held to what the tarballs ship."""
    # The list's one reader, tests/checks.sh's shipped: an archive, a mode,
    # an owner and a path a line.
    checks = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "checks.sh")
    listed = subprocess.run(["bash", "-c", 'source "$1" && shipped VERSION "$2"', "-", checks, shipped],
                            capture_output=True, text=True, timeout=60)
    if listed.returncode != 0:
        sys.exit(listed.stdout + listed.stderr)
    files, folders = set(), set()
    for archive, _, _, path in (line.split() for line in listed.stdout.splitlines()):
        if archive.endswith(".tar.gz"):
            path = path.partition("/")[2]
            (folders if path.endswith("/") else files).add(path.rstrip("/"))
    lines = read(readme).splitlines()
    start = next((number for number, line in enumerate(lines) if line.startswith("To remove it, in the same folder")),
                 None)
    if start is None:
        sys.exit(f"{readme}: no paragraph begins 'To remove it, in the same folder', where the tarball's removal is")
    removed, named, where = {"rm": set(), "rmdir": set()}, [], None
    # The command blocks up to the next kind of install, each a command
    # perhaps continued over lines ending in a backslash.
    command = ""
    for number in range(start + 1, len(lines)):
        line = lines[number]
        if line.startswith(("**", "#")):
            break
        if not line.startswith("    "):
            continue
        command += line.strip().removesuffix("\\") + " "
        if line.endswith("\\"):
            continue
        for part in command.split("&&"):
            words = part.split()
            if words and words[0] in removed:
                where = where or number + 1
                removed[words[0]] |= {word for word in words[1:] if not word.startswith("-")}
                named += [word for word in words[1:] if not word.startswith("-")]
        command = ""
    wrong = []
    if removed["rm"] != files:
        wrong.append(f"{readme}:{where}: rm should remove {sorted(files)}, what {shipped} says the tarball ships;"
                     f" it lacks {sorted(files - removed['rm'])} and names {sorted(removed['rm'] - files)} more")
    if not folders <= removed["rmdir"]:
        wrong.append(f"{readme}:{where}: rmdir should remove every folder that {shipped} says the tarball"
                     f" ships; it lacks {sorted(folders - removed['rmdir'])}")
    # The home's .local is the one folder that the tarball does not hold.
    others = removed["rmdir"] - folders - {".local"}
    if others:
        wrong.append(f"{readme}:{where}: rmdir names folders that the tarball does not ship: {sorted(others)}")
    if wrong:
        sys.exit("\n".join(wrong))
    print(f"{readme}: the removal names the {len(files)} files and {len(folders)} folders of the tarball")


def copyright(years, date):
    problems = []
    where = f"CMakeLists.txt:{line_of(YEARS, 'CMakeLists.txt')}"
    entry = line_of(r"^\S", "doc/changelog")
    newest = date[:4]
    if re.findall(r"\d{4}", years)[-1:] != [newest]:
        problems.append(f"{where}: CASSA_COPYRIGHT_YEARS is {years!r}, which should end with {newest}, the year "
                        f"of the newest release (doc/changelog:{entry}, {date})")
    number = line_of(r"^Copyright", "LICENSE")
    line = read("LICENSE").splitlines()[number - 1]
    if not re.fullmatch(rf"Copyright \(c\) {re.escape(years)} \S.*", line):
        problems.append(f"LICENSE:{number}: the copyright line should give the years of {where}, {years}: {line!r}")
    if problems:
        sys.exit("\n".join(problems))
    print(f"the copyright's years, {years}, end with the newest release's, and LICENSE gives them")


def main(args):
    if args[0] == "copyright":
        copyright(*args[1:])
    elif args[0] == "changelog":
        changelog(*args[1:])
    elif args[0] == "translation":
        translation(*args[1:])
    elif args[0] == "manuals":
        manuals(*args[1:])
    elif args[0] == "removal":
        removal(*args[1:])
    elif args[0] == "width":
        width(int(args[1]), args[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
