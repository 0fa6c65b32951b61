# SPDX-License-Identifier: MIT
"""The test scripts tried on what they must reject: check.py, compare.py,
command.py, examples.py and console.py against stand-ins for cassa that are
wrong in one way each (stand-in.py), check.py on a table and texts that are
wrong, examples.py on texts whose examples are, and texts.py on texts too
wide, on READMEs whose removal is wrong and on releases whose changelog
entry is missing or wrong, or dated otherwise than the build dates the
manuals, and cmake/changelog.cmake on entries that it cannot date. A script
that passed one of these would pass a program with that fault. The program
itself, and a run that stalls once, must pass, to show that they are not
simply always false; and this script must fail a case whose output lacks
what it must say.

  scripts-test.py PROGRAM
"""
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).parent
TESTS = HERE.parent
sys.path.insert(0, str(TESTS))
import check  # noqa: E402  (the messages, from the one place they live)
sys.path.insert(0, str(TESTS / "shipped"))
import options as option_places  # noqa: E402  (the places that give the options)
PYTHON = [sys.executable, "-B"]
CHECK = [*PYTHON, str(TESTS / "check.py")]
COMPARE = [*PYTHON, str(TESTS / "behaviour" / "compare.py")]
COMMAND = [*PYTHON, str(TESTS / "behaviour" / "command.py")]
EXAMPLES = [*PYTHON, str(TESTS / "shipped" / "examples.py"), "sh"]
CONSOLE = [*PYTHON, str(TESTS / "consoles" / "console.py")]
TEXTS = [*PYTHON, str(TESTS / "shipped" / "texts.py")]
CASES = str(TESTS / "behaviour" / "cases.txt")
GOOD = "free unit: two units are all charged"
FAILED_READ = "failed read: a comma as decimal separator"
# Rows with a command line, and those that take a stream elsewhere.
DASH = "command line: - reads standard input"
DASHDASH = "command line: -- ends the options, so cassa -- {0} reads the file {0}"
UNKNOWN = "command line: an unknown option is named, status 2, no dialogue"
HELP = "command line: --help shows the usage, nothing else"
SLASH_HELP = "command line: /? is the usage, as on Windows"
VERSION = "command line: --version shows the version, the copyright and the licence, nothing else"
USAGE = check.message("aiuto").splitlines(keepends=True)
DASHDASH_LINE = next(number for number, line in enumerate(USAGE, 1) if line.startswith(b"  -- "))
MISSING = "file: a missing one is named, status 1, no dialogue"
FOLDER = "file: a folder is named, status 1, no dialogue"
# Not the folder as standard input: Python, the stand-in's, will not start on one.
STREAMS = ["output: a full device gives status 1 and a message",
           "output: a closed standard output gives status 1 and a message",
           "input: a closed standard input gives nan, status 1 and a message",
           "input: a write-only standard input gives nan, status 1 and a message"]
# What the scripts must say, built from the program's own texts, which
# live in src/messaggi.h alone.
PROMPT, SHOWN = check.PROMPT.decode(), (check.PROMPT + check.RESULT).decode()


UNKNOWN_FIRST, _, UNKNOWN_REST = check.message("opzione_sconosciuta", argomento="-x").partition(b"\n")


# What a wrong amount's failure must say: the rule's two homes, at the
# lines that they are on today.
RULE_LIVES = check.rule_lives().strip()


def said(*parts):
    """The repr that a script shows of the bytes that parts make."""
    return repr(b"".join(part if isinstance(part, bytes) else part.encode() for part in parts))


# Who signs the changelogs of texts.py's releases, the maintainer given.
TESTER = "A Tester <tester@example.org>"
# texts.py changelog's one reader of a changelog, where the tests run.
DPKG = shutil.which("dpkg-parsechangelog")
# What a case that must be skipped ends with, as CTest's SKIP_RETURN_CODE.
SKIPS = 77
# Short deadlines, so that a hang or a stall shows in seconds. Beside the
# other cases on two busy processors a stand-in's run takes up to 2 s, so
# compare.py runs some again alone; that gets ten times as long, except in
# a run that never ends, which the deadline does not decide.
QUICK = {"CASSA_DEADLINE": "2", "CASSA_ALONE_DEADLINE": "20"}
HUNG = {**QUICK, "CASSA_ALONE_DEADLINE": "5"}


def main(program):
    work = pathlib.Path(tempfile.mkdtemp(prefix="cassa-scripts-test-"))
    runs = 0

    def stand_in(fault):
        """A fresh stand-in, with a state folder of its own."""
        nonlocal runs
        runs += 1
        state = work / f"state{runs}"
        state.mkdir()
        return [*PYTHON, str(HERE / "stand-in.py"), fault, str(state), "--", program]

    def stand_in_program(fault):
        """A stand-in as one program, a script, for where a command line
        cannot hold the stand-in's own --: compare.py's reference."""
        command = stand_in(fault)
        path = work / f"stand-in{runs}"
        path.write_text("#!/bin/sh\nexec " + " ".join(f"'{word}'" for word in command) + ' "$@"\n')
        path.chmod(0o755)
        return str(path)

    def text(name, content):
        path = work / name
        path.write_text(content, encoding="utf-8")
        return str(path)

    bad_table = text("bad.txt", "free unit | two units are all charged | | 10 2\\n | 20\n"
                                "free unit | three | 10 3\\n | 20\n")
    # A row each that check.py cannot read, and what it must say of it.
    bad_rows = [("a quote left open", "g | w | 'x | | 9", "bad-row1.txt:1: the command line cannot be split"),
                ("a status that is no number", "g | w | -x | | status two",
                 "bad-row2.txt:1: a status is the word status and a whole number"),
                ("what is typed, standard input taken elsewhere", "g | w | < . | 4.5 3\\n | 9",
                 "bad-row3.txt:1: nothing can be typed"),
                ("a file without its text", "g | w | x ; x | | 9", "bad-row4.txt:1: after a semicolon comes a file"),
                ("an amount after the status", "g | w | | | status 1, 9", "bad-row5.txt:1: what a case writes is"),
                ("a name with a semicolon", "g | w; x | | | 9", "bad-row6.txt:1: a semicolon would split the name"),
                ("a second row of the same name", "g | w | | | 9\ng | w | | | 8",
                 "bad-row7.txt:2: a second case named 'g: w'"),
                # A | of the usage's left bare: a reader that split the row
                # at four bars only would take the message as "--help | --version".
                ("a sixth field, a bar of its message not written \\x7C",
                 "g | w | -x | | status 2, err Uso: cassa --help | --version",
                 "bad-row8.txt:1: a case has five fields"),
                ("out after an amount", "g | w | --help | | 9, out usage", "bad-row9.txt:1: out TEXT comes first"),
                ("out without its text", "g | w | --help | | out", "bad-row10.txt:1: out TEXT comes first"),
                ("a comma in out's text", "g | w | --help | | out a, b", "bad-row11.txt:1: out TEXT comes first"),
                ("out, standard output taken elsewhere", "g | w | --help > x | | out usage",
                 "bad-row12.txt:1: out TEXT is what standard output shows, which the command line takes")]
    bad_rows = [(why, text(f"bad-row{number}.txt", f"{row}\n"), says)
                for number, (why, row, says) in enumerate(bad_rows, 1)]
    systems = text("systems.txt", "g | everywhere | | | 9\non Windows: g | only on Windows | | | 9\n"
                                  "on Linux: g | only on Linux | | | 9\n")
    messages = subprocess.run([*CHECK, "--messages"], capture_output=True, text=True, check=True).stdout
    all_quoted = text("all.txt", messages)
    wrapped = text("wrapped.txt", messages.replace("impossibile leggere", "impossibile\n  leggere"))
    no_blank = text("no-blank.txt", messages.replace(PROMPT + "\n", PROMPT.rstrip() + "\n"))
    hold = check.HOLD.decode()
    changed = text("changed.txt", messages.replace(hold, hold.replace(" ", "  ", 1).replace("  ", " x ", 1)))
    # An old copy of the hold, its first word another, wrapped over lines:
    # in a text, and over a PO entry's continuation lines, msgid and msgstr.
    first, rest = hold.split(" ", 1)
    old_hold = f"{first}x {rest}"
    split = old_hold.index(" ", len(old_hold) // 2) + 1
    wrapped_old = text("wrapped-old.txt", messages.replace(hold, old_hold.replace(" ", "\n", 2)))

    def po_quoted(pieces):
        return "".join(f'"{piece.replace(chr(92), chr(92) * 2).replace(chr(34), chr(92) + chr(34)).replace(chr(10), chr(92) + "n")}"\n'
                       for piece in pieces)
    dialogue = [f"{line.decode()}\n" for line in (check.PROMPT, check.RESULT)]
    old_po = text("old.po", f'msgid ""\n{po_quoted(dialogue)}msgstr ""\n{po_quoted(dialogue)}\n'
                            f'msgid ""\n{po_quoted([old_hold[:split], old_hold[split:]])}'
                            f'msgstr ""\n{po_quoted([old_hold[:split], old_hold[split:]])}')
    help_line = check.HELP_LINE.decode()
    old_help = text("old-help.txt", messages.replace(help_line, "Aiuto: cassa --help"))
    # A message of the program's own as it was before, quoted in prose.
    old_reason = text("old-reason.md", messages + 'Then `cassa: impossibile leggere "x": il file manca`.\n')
    # An old one that today's begins: the message cut short since, still quoted whole.
    longer = text("longer.md", messages + f"Then `{check.INPUT_ERROR[0].decode()}s`.\n")
    one_case = text("one-case.txt", "free unit | two units are all charged | | 10 2\\n | 20\n"
                                    "command line | - reads standard input | - | 4.5 3\\n | 9\n")
    # A table whose second row is wrong: a checker that read the first only would pass it.
    second_wrong = text("second-wrong.txt", "free unit | two units are all charged | | 10 2\\n | 20\n"
                                            "free unit | three units are charged as three | | 10 3\\n | 30\n")
    session = f"    $ echo \"4.5 3\" | cassa\n    {SHOWN}9\n"
    prose = "Three or more: 3 are charged as\n2, 100 as 99; `0.1 7` gives `0.6`.\n"
    good_text = text("good.md", f"{session}\n{prose}")
    wrong_session = text("session.md", f"{session.replace('= 9', '= 10')}\n{prose}")
    wrong_rule = text("rule.md", f"{session}\n{prose.replace('100 as 99', '100 as 98')}")
    wrong_gives = text("gives.md", f"{session}\n{prose.replace('`0.6`', '`0.7`')}")

    def translation(name, translated):
        """A PO file of the session, translated as given."""
        def quoted(lines):
            return "".join(f'"{line}\\n"\n' for line in lines.replace('"', '\\"').splitlines())
        return text(name, f'msgid ""\nmsgstr ""\n"Language: it\\n"\n\n#, no-wrap\n'
                          f'msgid ""\n{quoted(session)}msgstr ""\n{quoted(translated)}')
    good_po = translation("good.po", session)
    wrong_po = translation("wrong.po", session.replace("= 9", "= 10"))

    readme = (TESTS.parent / "README.md").read_text(encoding="utf-8")
    # READMEs whose removal is wrong in one way each: what is changed, and
    # what texts.py removal must say of it.
    removals = [("leaves the Italian manual installed, naming its line",
                 (" share/man/it/man1/cassa.1 \\\n", " \\\n"), "it lacks ['share/man/it/man1/cassa.1']"),
                ("leaves a folder of the tarball", ("man/it/man1 share/man/it \\", "man/it/man1 \\"),
                 "says the tarball ships; it lacks ['share/man/it']"),
                ("removes a folder that the tarball does not ship",
                 ("share/man share bin", "share/man share/info share bin"),
                 "rmdir names folders that the tarball does not ship: ['share/info']")]
    removals = [(why, text(f"removal{number}.md", readme.replace(*change, 1)), says)
                for number, (why, change, says) in enumerate(removals, 1)]
    wide = text("wide.md", "A line of 79 columns, and one of 80:\n" + "x" * 80 + "\n")
    table = text("table.md", "A table:\n\n| " + "column | " * 12 + "\n")
    accented = text("accented.txt", "è" * 79 + "\n")

    def sources(name, versions, newest="unstable", signed=TESTER, day="Thu, 24 Dec", older="Wed, 23 Dec",
                trailer=True, change="A release."):
        """A folder of the sources that texts.py changelog reads: the project
        at 9.9.9 and signed by TESTER, and a changelog of the versions given,
        the newest first, going to NEWEST, signed SIGNED on DAY, the one
        before it on OLDER (or the newest without its trailer), the newest
        saying CHANGE. Configured, it writes the manuals' dates, as the build
        makes them, to build/dates."""
        folder = work / name
        (folder / "cmake").mkdir(parents=True)
        (folder / "doc").mkdir()
        shutil.copy(TESTS.parent / "cmake" / "changelog.cmake", folder / "cmake")
        (folder / "CMakeLists.txt").write_text("cmake_minimum_required(VERSION 3.20)\n"
                                               "project(cassa VERSION 9.9.9 LANGUAGES NONE)\n"
                                               "include(cmake/changelog.cmake)\n"
                                               "file(WRITE ${PROJECT_BINARY_DIR}/dates"
                                               ' "${CASSA_DATE}\\n${CASSA_DATE_NUMBERS}")\n')
        (folder / "doc" / "changelog").write_text("\n".join(
            f"cassa ({version}) {distribution}; urgency=medium\n\n  * {text}\n"
            + (f"\n -- {signature}  {date} 2026 21:15:00 +0000\n" if trailer or version != versions[0] else "")
            for version, distribution, signature, date, text in zip(versions, [newest, "unstable"], [signed, TESTER],
                                                                    [day, older], [change, "A release."])))
        return folder

    def configure(folder):
        return [shutil.which("cmake") or "cmake", "-S", str(folder), "-B", str(folder / "build")]

    def options(name, path="src/messaggi.h", change=("", "")):
        """options.py in a copy of the four places that give the options, one
        of them, at path, changed: (the text, what it becomes)."""
        folder = work / name
        for place in option_places.PLACES:
            (folder / place).parent.mkdir(parents=True, exist_ok=True)
            source = (TESTS.parent / place).read_text(encoding="utf-8")
            if place == path:
                if change[0] not in source:
                    sys.exit(f"scripts-test: {place} no longer holds {change[0]!r}")
                source = source.replace(*change, 1)
            (folder / place).write_text(source, encoding="utf-8")
        return [shutil.which("env"), "-C", str(folder), *PYTHON, str(TESTS / "shipped" / "options.py")]

    def release(name, versions, dates=None, **entry):
        """texts.py changelog as CTest runs it, in sources(name, versions,
        **entry): given the manuals' dates as the build makes them there, or
        DATES, and the version and the maintainer as CMake reads them."""
        folder = sources(name, versions, **entry)
        if dates is None:
            made = subprocess.run(configure(folder), capture_output=True, text=True, timeout=60 * check.TIME_SCALE)
            if made.returncode != 0:
                sys.exit(f"cmake/changelog.cmake gives no dates for {folder}/doc/changelog "
                         f"(status {made.returncode}):\n{made.stdout}{made.stderr}")
            dates = (folder / "build" / "dates").read_text().splitlines()
        # env by its path: a case runs it with a PATH that lacks dpkg.
        return [shutil.which("env"), "-C", str(folder), *TEXTS, "changelog", *dates, "9.9.9", TESTER,
                "apt-get install dpkg-dev"]

    def screen(amount):
        """The repr that console.py shows of a screen where 4.5 3 was typed and amount written."""
        return said(PROMPT, "4.5 3\r\n", check.RESULT, amount, "\r\n")

    def command_py(what, fault):
        return [*COMMAND, *what, "lf", "--", *stand_in(fault)]

    def row(name, fault):
        return [*CHECK, CASES, name, "lf", "--", *stand_in(fault)]

    # texts.py changelog, as dpkg-parsechangelog reads each changelog.
    releases = [
        ("texts.py changelog passes a version with its changelog entry", release("entry", ["9.9.9", "9.9.8"]), {},
         True, "doc/changelog:1: the newest entry is for 9.9.9, dated Thu, 24 Dec 2026 21:15:00 +0000"),
        ("texts.py changelog fails a version without its changelog entry", release("no-entry", ["9.9.8"]), {},
         False, "doc/changelog:1: the newest entry is for 9.9.8, but CMakeLists.txt:2 makes the version 9.9.9"),
        ("texts.py changelog fails an entry for UNRELEASED, as dch writes it unless told",
         release("unreleased", ["9.9.9", "9.9.8"], newest="UNRELEASED"), {}, False,
         "doc/changelog:1: the newest entry goes to UNRELEASED, which never ships"),
        ("texts.py changelog fails an entry signed by another than the package's maintainer",
         release("signed", ["9.9.9", "9.9.8"], signed="root <root@machine.local>"), {}, False,
         "doc/changelog:5: the newest entry is signed 'root <root@machine.local>', but the package's "
         f"maintainer is {TESTER!r}"),
        ("texts.py changelog passes an entry of the 3rd written 03, the manuals' date January 3 and 2026-01-03",
         release("third", ["9.9.9", "9.9.8"], day="Sat, 03 Jan"), {}, True,
         "dated Sat, 03 Jan 2026 21:15:00 +0000 (January 3, 2026; 2026-01-03)"),
        *[(f"texts.py changelog fails an entry dated {why}, which dpkg takes",
           release(name, ["9.9.9", "9.9.8"], day=day), {}, False,
           f"doc/changelog:5: the newest entry's date, '{day} 2026 21:15:00 +0000', is no day of the calendar")
          for why, name, day in [("31 Nov", "november", "Mon, 31 Nov"),
                                 ("a day on another week day", "week-day", "Fri, 24 Dec")]],
        *[(f"texts.py changelog fails a build whose {which} date is another day than the entry's, naming its trailer",
           release(name, ["9.9.9", "9.9.8"], dates=dates), {}, False, f"doc/changelog:5: {says}")
          for which, name, dates, says in [
              ("English manual's", "english-day", ["December 23, 2026", "2026-12-24"],
               "the manuals' date should be December 24, 2026; cmake/changelog.cmake makes it 'December 23, 2026'"),
              ("Italian manual's", "italian-day", ["December 24, 2026", "2026-12-23"],
               "the Italian manual's date should be 2026-12-24; cmake/changelog.cmake makes it '2026-12-23'")]],
        ("texts.py changelog fails a warning of dpkg's on an older entry, which it reads with --all alone",
         release("older-warned", ["9.9.9", "9.9.8"], older="Wed, 23 December"), {}, False,
         "dpkg-parsechangelog -l doc/changelog --all should warn of nothing; it warns:\n"),
    ]

    # name, command, extra environment, whether it must pass (or SKIPS), what its output must say
    cases = [
        ("check.py passes the program itself", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("none")], {}, True, ""),
        ("check.py fails a wrong amount", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("amount")], {}, False,
         f"expected standard output {said(SHOWN, '20', chr(10))}"),
        ("check.py fails a wrong amount, naming where the free-unit rule lives in the program and the model",
         [*CHECK, CASES, GOOD, "lf", "--", *stand_in("amount")], {}, False, RULE_LIVES),
        ("check.py fails a prompt without its blank", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("prompt")], {},
         False, f"got standard output {said(PROMPT.rstrip(), check.RESULT)[:-1]}"),
        ("check.py fails a line more on standard error", [*CHECK, CASES, FAILED_READ, "lf", "--",
                                                           *stand_in("stderr")], {}, False, "cassa: one line more"),
        ("check.py fails another exit status", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("status")], {}, False,
         "got exit status 3"),
        ("check.py fails a program that never ends", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("hang")], QUICK,
         False, "the program did not end"),
        ("check.py fails a table with a line it cannot read", [*CHECK, "--list", bad_table, "Linux"], {}, False,
         "bad.txt:2: a case has five fields"),
        ("check.py fails a case of a table with a line it cannot read",
         [*CHECK, bad_table, GOOD, "lf", "--", program], {}, False, "bad.txt:2: a case has five fields"),
        *[(f"check.py --list fails a row with {why}, naming its file and line", [*CHECK, "--list", path, "Linux"],
           {}, False, says) for why, path, says in bad_rows],
        ("check.py --list keeps a row to its system", [*CHECK, "--list", systems, "Linux"], {}, True,
         "g: everywhere\ng: only on Linux\n"),
        *[(f"check.py passes the program itself on the row {name!r}", row(name, "none"), {}, True, "")
          for name in [DASHDASH.format("--version"), MISSING, *STREAMS]],
        ("check.py fails a wrong amount on a row with a command line", row(DASH, "amount"), {}, False,
         f"got standard output {said(SHOWN, '19', chr(10))}"),
        ("check.py fails another status on a row with a command line", row(UNKNOWN, "status"), {}, False,
         "expected exit status 2\n       got standard output b''\n"),
        ("check.py fails a message of a row with a command line that lacks its last character",
         row(UNKNOWN, "message"), {}, False,
         f"got standard error  {said(UNKNOWN_FIRST[:-1], chr(10), UNKNOWN_REST, chr(10))}"),
        ("check.py fails a line more on standard error on a row with a command line", row(MISSING, "stderr"), {},
         False, "cassa: one line more"),
        *[(f"check.py fails {name} taken as an option after --", row(DASHDASH.format(name), "dashdash"), {}, False,
           f"{DASHDASH.format(name)}: `cassa -- {name} ; {name}: 4.5 3\\n` with b'1 1\\n' typed wrote")
          for name in ("-x", "--version", "--help")],
        ("check.py fails - read as a file", row(DASH, "dash"), {}, False,
         f"got standard error  {said(check.message('file_illeggibile', nome='./-', ragione=check.message('non_esiste')), chr(10))}"),
        ("check.py fails a folder read as standard input", row(FOLDER, "folder"), {}, False,
         f"got standard output {said(SHOWN, 'nan', chr(10))}"),
        ("check.py fails a file that is not named", row(MISSING, "unnamed"), {}, False,
         f"expected standard error  {said(check.message('file_illeggibile', nome='nessuno.txt', ragione=check.message('non_esiste')), chr(10))}"),
        ("check.py --quotes passes a text that quotes every message", [*CHECK, "--quotes", "all", all_quoted],
         {}, True, ""),
        ("check.py --quotes passes a message broken across lines", [*CHECK, "--quotes", "all", wrapped], {},
         True, ""),
        ("check.py --quotes fails a changed message, naming the file", [*CHECK, "--quotes", "all", changed], {},
         False, f"changed.txt:{messages.count(chr(10), 0, messages.index(hold)) + 1} does not quote {hold!r}"),
        ("check.py --quotes fails an old copy of a message wrapped over lines, naming its file and line",
         [*CHECK, "--quotes", "all", wrapped_old], {}, False,
         f"wrapped-old.txt:{messages.count(chr(10), 0, messages.index(hold)) + 1} does not quote {hold!r},"),
        *[(f"check.py --quotes fails an old copy of a message in a PO entry's {string}, over its continuation"
           " lines, naming its file and line", [*CHECK, "--quotes", "console", old_po], {}, False,
           f"old.po:{line} does not quote {hold!r},") for string, line in (("msgid", 9), ("msgstr", 12))],
        ("check.py --quotes fails an old help line, naming its file and line", [*CHECK, "--quotes", "all", old_help],
         {}, False, f"old-help.txt:{messages.count(chr(10), 0, messages.index(help_line)) + 1} does not quote"
                    f" {help_line!r}"),
        ("check.py --quotes fails an old text of a message of the program's own, naming its file and line",
         [*CHECK, "--quotes", "all", old_reason], {}, False,
         f"old-reason.md:{messages.count(chr(10)) + 1} quotes a message that the program does not write"),
        ("check.py --quotes fails a message with letters after it, naming its file and line",
         [*CHECK, "--quotes", "all", longer], {}, False,
         f"longer.md:{messages.count(chr(10)) + 1} quotes a message that the program does not write"),
        ("check.py --quotes fails a prompt whose blank is a line end", [*CHECK, "--quotes", "all", no_blank], {},
         False, f"does not quote {PROMPT!r}"),
        ("compare.py passes the program itself", [*COMPARE, "--count", "30", program, "--", *stand_in("none")],
         QUICK, True, "30 inputs, 0 written differently, 0 that never ended"),
        ("compare.py fails a byte that differs", [*COMPARE, "--count", "30", program, "--", *stand_in("byte")],
         QUICK, False, "30 inputs, 30 written differently"),
        ("compare.py fails a wrong amount, naming where the free-unit rule lives in the program and the model",
         [*COMPARE, "--count", "30", "--", *stand_in("amount")], QUICK, False, RULE_LIVES),
        ("compare.py fails another exit status", [*COMPARE, "--count", "30", program, "--", *stand_in("status")],
         QUICK, False, "30 inputs, 30 written differently"),
        # A run is wrong if any judge says so: one that differs from the
        # reference alone (the release program, whose bytes a compared build
        # must give), or from the model alone (a fault the reference shares).
        ("compare.py fails a run that agrees with the model, not with the reference",
         [*COMPARE, "--count", "30", stand_in_program("byte"), "--", program], QUICK, False,
         "30 inputs, 30 written differently, 0 that never ended"),
        ("compare.py fails a run that agrees with the reference, not with the model",
         [*COMPARE, "--count", "30", stand_in_program("byte"), "--", *stand_in("byte")], QUICK, False,
         "30 inputs, 30 written differently, 0 that never ended"),
        # A seed of its own, whose first 30 inputs hold a capital exponent
        # for certain (the seventh; a change to the generators may want
        # another seed). Thirty runs of the stand-in, each a Python, since
        # 600 took past two minutes on two busy processors.
        ("compare.py fails, by the model alone, a fault that every build would share",
         [*COMPARE, "--count", "30", "--", *stand_in("capitals")], {**QUICK, "CASSA_SEED": "1"}, False,
         "seed 1: 30 inputs, 1 written differently, 0 that never ended (judged by the model)\n"),
        ("compare.py passes the program itself by the model alone", [*COMPARE, "--count", "600", "--", program],
         QUICK, True, "600 inputs, 0 written differently, 0 that never ended (judged by the model)"),
        ("compare.py passes a run that stalls once, then agrees",
         [*COMPARE, "--count", "30", program, "--", *stand_in("stall-once")], QUICK, True,
         "0 written differently, 0 that never ended"),
        ("compare.py fails a run that stalls, then differs",
         [*COMPARE, "--count", "30", program, "--", *stand_in("stall-then-differ")], QUICK, False,
         "30 inputs, 1 written differently, 0 that never ended"),
        ("compare.py fails a run that never ends", [*COMPARE, "--count", "1", program, "--", *stand_in("hang")],
         HUNG, False, "1 inputs, 0 written differently, 1 that never ended"),
        ("command.py help passes the program itself", command_py(["help"], "none"), {}, True, ""),
        ("command.py help fails a usage line of 80 columns", command_py(["help"], "help-wide"), {}, False,
         "cassa --help should write no line over 79 columns"),
        # Only the rows that are what is typed: not the one of -.
        ("command.py table passes the program itself", command_py(["table", one_case], "none"), {}, True,
         "1 cases: cassa FILE and cassa < FILE gave the table's bytes and status"),
        ("command.py fails a table whose second row is wrong", command_py(["table", second_wrong], "none"), {},
         False, "free unit: three units are charged as three: cassa acquisto wrote or ended otherwise"),
        ("check.py passes the program itself on the row of --help", row(HELP, "none"), {}, True, ""),
        ("check.py fails a usage that differs for /? alone, naming its last line",
         row(SLASH_HELP, "help-slash"), {}, False,
         f"standard output's line {len(USAGE)} is None, not {USAGE[-1]!r}"),
        ("check.py fails a usage without its line of --, naming that line", row(HELP, "help-line"), {}, False,
         f"standard output's line {DASHDASH_LINE} is {USAGE[DASHDASH_LINE]!r}, not {USAGE[DASHDASH_LINE - 1]!r}"),
        ("check.py fails a row of --version given none of the version's values", row(VERSION, "none"), {}, False,
         "the message version needs its values, WORD=VALUE"),
        ("command.py fails a wrong amount from a file as from standard input",
         command_py(["table", one_case], "amount"), {}, False,
         "free unit: two units are all charged: cassa acquisto wrote or ended otherwise than the table"),
        ("command.py fails a wrong amount from a file as standard input",
         command_py(["table", one_case], "redirected"), {}, False,
         "free unit: two units are all charged: cassa < acquisto wrote or ended otherwise than the table"),
        ("console.py passes the program itself", [*CONSOLE, "4.5 3\\r", "9", "--", program], {}, True, ""),
        ("console.py passes a stand-in without a fault",
         [*CONSOLE, "4.5 3\\r", "9", "--", *stand_in("none")], {}, True, ""),
        ("console.py fails a wrong amount", [*CONSOLE, "4.5 3\\r", "9", "--", *stand_in("amount")], {}, False,
         f"the screen or the ending differs\n  expected screen {screen('9')}\n     got screen {screen('19')}"),
        ("console.py fails another exit status, the screen right",
         [*CONSOLE, "4.5 3\\r", "9", "--", *stand_in("status")], {}, False,
         f"the screen or the ending differs\n  expected screen {screen('9')}\n     got screen {screen('9')}"
         "\n     got exit status 3"),
        ("console.py fails a prompt that shows only once the line is typed",
         [*CONSOLE, "4.5 3\\r", "9", "--", *stand_in("late-prompt")], QUICK, False,
         "before anything is typed, the screen should show the prompt\n"
         f"  expected screen {said(PROMPT)}\n     got screen b''"),
        *[(f"texts.py removal fails a README that {why}",
           [*TEXTS, "removal", path, str(TESTS / "shipped" / "shipped.txt")], {}, False, says)
          for why, path, says in removals],
        ("texts.py removal passes the README itself",
         [*TEXTS, "removal", str(TESTS.parent / "README.md"), str(TESTS / "shipped" / "shipped.txt")], {}, True,
         "the removal names the 4 files and 8 folders of the tarball"),
        ("texts.py width fails a line over the limit, naming its file and line", [*TEXTS, "width", "79", wide], {},
         False, "wide.md:2: 80 columns, over 79: xxx"),
        ("texts.py width passes a Markdown table's row over the limit", [*TEXTS, "width", "79", table], {}, True,
         ""),
        ("texts.py width passes 79 accented letters at 79, each one column", [*TEXTS, "width", "79", accented], {},
         True, ""),
        *(releases if DPKG else []),
        ("texts.py changelog is skipped where dpkg-parsechangelog is missing, saying how to install it",
         release("no-dpkg", ["9.9.9", "9.9.8"]), {"PATH": str(work / "nothing")}, SKIPS,
         "skipped: dpkg-parsechangelog, which reads doc/changelog, is missing: apt-get install dpkg-dev"),
        ("options.py passes the options as they are", options("options"), {}, True,
         "in the usage, the manual, its translation and the table's rows alike"),
        *[(f"options.py fails {why}, naming both places", options(name, path, change), {}, False, says)
          for why, name, path, change, says in [
              ("an option of the usage alone", "usage-alone", "src/messaggi.h",
               ('    "  --version ', '    "  -q, --quiet  non scrive la domanda\\n"\n    "  --version '),
               "gives -q in the usage, but the manual's OPTIONS (doc/cassa.1.in:"),
              ("an option of the usage alone that takes a FILE", "usage-file", "src/messaggi.h",
               ('    "  --version ', '    "  -o FILE  scrive nel FILE\\n"\n    "  --version '),
               "gives -o in the usage, but the manual's OPTIONS (doc/cassa.1.in:"),
              ("an option of the manual alone", "manual-alone", "doc/cassa.1.in",
               (".It Fl \\-version\n", ".It Fl q\nWrite no prompt.\n.It Fl \\-version\n"),
               "gives -q, but the usage (src/messaggi.h:"),
              ("an option that the translation changes", "translated", "doc/po/it.po",
               ('msgstr "Fl \\\\-version"', 'msgstr "Fl \\\\-versione"'),
               "gives --version, which doc/po/it.po:"),
              ("an option that no row starts with", "no-row", "tests/behaviour/cases.txt",
               ("\ncommand line | /h is the usage ", "\n# "),
               "gives /h, but no row of tests/behaviour/cases.txt starts its command line with it")]],
        ("cmake/changelog.cmake reads the date past a bracket in the entry, which file(STRINGS) would not",
         configure(sources("bracket", ["9.9.9", "9.9.8"], change="Amounts in [0, 1) round.")), {}, True,
         "Build files have been written"),
        *[(f"cmake/changelog.cmake stops a configure on a newest entry {why}, naming its line",
           configure(sources(name, versions, **entry)), {}, False, says)
          for why, name, versions, entry, says in [
              ("without its trailer", "no-trailer", ["9.9.9"], {"trailer": False},
               "doc/changelog:3: the newest entry has no trailer; dch writes it \" -- Name <address>  Thu, "),
              # Else the manuals would be dated by the older entry.
              ("without its trailer, the next entry's heading after it", "heading-first", ["9.9.9", "9.9.8"],
               {"trailer": False}, "doc/changelog:5: the newest entry has no trailer"),
              ("whose date has its month in full", "month-in-full", ["9.9.9"], {"day": "Thu, 24 December"},
               "doc/changelog:5: the newest entry's trailer has no date that the manuals can give, "
               "\" -- A Tester <tester@example.org>  Thu, 24 December 2026 21:15:00 +0000\"")]],
        ("examples.py passes a text whose examples are right", [*EXAMPLES, good_text, "--", program], {}, True,
         "good.md: 4 examples run, 0 gave otherwise"),
        ("examples.py fails a wrong amount", [*EXAMPLES, good_text, "--", *stand_in("amount")], {}, False,
         f"it wrote       {[SHOWN + '19']!r}"),
        ("examples.py fails another exit status, the bytes right",
         [*EXAMPLES, good_text, "--", *stand_in("status")], {}, False,
         f"it wrote       {[SHOWN + '9']!r}, exit status 3"),
        ("examples.py fails a session that shows a wrong amount", [*EXAMPLES, wrong_session, "--", program], {},
         False, "session.md:1: echo \"4.5 3\" | cassa\n"
                f"  the text shows {[SHOWN + '10']!r}"),
        ("examples.py fails a wrong quantity charged, told in prose", [*EXAMPLES, wrong_rule, "--", program], {},
         False, "rule.md:5: echo '1 100' | cassa  # 100 as 98"),
        ("examples.py fails a wrong amount given, told in prose", [*EXAMPLES, wrong_gives, "--", program], {},
         False, "gives.md:5: echo '0.1 7' | cassa  # `0.1 7` gives `0.7`"),
        ("examples.py passes a translation whose session is right", [*EXAMPLES, good_po, "--", program], {}, True,
         "good.po: 1 examples run, 0 gave otherwise"),
        ("examples.py fails a translation whose session shows a wrong amount, the English right",
         [*EXAMPLES, wrong_po, "--", program], {}, False,
         "wrong.po:10: echo \"4.5 3\" | cassa\n" f"  the text shows {[SHOWN + '10']!r}"),
    ]

    # All the cases at once take 15 s on two busy processors, 30 s beside
    # another copy of this test; the limit only catches a case that hangs.
    limit = 300 * check.TIME_SCALE

    def run(case):
        command, environment = case[1], case[2]
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=limit,
                                  env={**os.environ, **environment})
            return done.stdout + done.stderr, done.returncode
        except subprocess.TimeoutExpired as late:
            return f"{late.stdout or ''}{late.stderr or ''}", f"none: killed after {limit:g} s"

    def judged_right(must_pass, says, output, status):
        ended_right = status == SKIPS if must_pass == SKIPS else (status == 0) == must_pass
        return ended_right and says in output

    passed = failed = 0
    # The one judgement of a run that every checker makes: a run that
    # differs in any one part, and only there, must be told apart.
    run_of = (b"out", b"err", 0)
    for number, part in enumerate(check.PARTS):
        other = tuple(b"other" if i == number and i < 2 else 1 if i == number else value
                      for i, value in enumerate(run_of))
        if check.judged(other, run_of) == [part] and check.judged(run_of, run_of) == []:
            passed += 1
            print(f"ok: check.judged tells apart two runs that differ in their {part} alone")
        else:
            failed += 1
            print(f"FAIL: check.judged({other!r}, {run_of!r}) should be [{part!r}],"
                  f" and no part for a run and itself")
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
        results = list(pool.map(run, cases))
    # A case that fails for another reason than its own must not pass: the
    # wrong amount's run, judged by words that its output lacks.
    wrong_amount, lacked = "check.py fails a wrong amount", "got exit status 3"
    if judged_right(False, lacked, *dict(zip((case[0] for case in cases), results))[wrong_amount]):
        failed += 1
        print(f"FAIL: scripts-test passed {wrong_amount!r} as if its output said {lacked!r}")
    else:
        passed += 1
        print(f"ok: scripts-test fails {wrong_amount!r} when its output lacks {lacked!r}")
    for (name, _, _, must_pass, says), (output, status) in zip(cases, results):
        if judged_right(must_pass, says, output, status):
            passed += 1
            print(f"ok: {name}")
        else:
            failed += 1
            if must_pass == SKIPS:
                expected = f"to be skipped (status {SKIPS})"
            else:
                expected = "to pass" if must_pass else "to fail"
            print(f"FAIL: {name}\n    expected it {expected}, saying {says!r}\n    got exit status {status}"
                  f" and output:\n" + "".join(f"    {line}\n" for line in output.splitlines()[-30:]))
    if not DPKG:
        print(f"skipped: the {len(releases)} cases of texts.py changelog that read a changelog, since "
              f"dpkg-parsechangelog is missing")
    shutil.rmtree(work)
    print(f"scripts-test: {passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1])
