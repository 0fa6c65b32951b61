# SPDX-License-Identifier: MIT
"""The options are one fact, given in four places: the usage that --help
writes (src/messaggi.h), the manual's OPTIONS (doc/cassa.1.in), their
translation (doc/po/it.po), and the table's rows (tests/behaviour/cases.txt),
where each option starts a command line of its own.

  options.py

An option that one place gives and another lacks fails, naming both places
by file and line. Runs in the sources.
"""
import pathlib
import re
import sys

from check import po_entries, po_string, read_messages, read_table

USAGE = "src/messaggi.h"
MANUAL = "doc/cassa.1.in"
TRANSLATION = "doc/po/it.po"
CASES = "tests/behaviour/cases.txt"
PLACES = (USAGE, MANUAL, TRANSLATION, CASES)
# A line of the usage that gives options: blanks, the options, each
# starting with - or /, perhaps what an option takes (FILE), then two blanks
# or more and what they do.
USAGE_OPTIONS = re.compile(r"\s+([-/]\S*(?:, [-/]\S*)*)(?: [A-Z]+)?\s{2,}\S")


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def usage_options():
    """{option: "src/messaggi.h:LINE"} of the usage's lines of options, and
    where the usage starts."""
    text, home = read_messages(pathlib.Path(USAGE))["aiuto"]
    source = read(USAGE).splitlines()
    options = {}
    for line in text.decode().splitlines():
        found = USAGE_OPTIONS.match(line)
        if found:
            number = next((number for number, held in enumerate(source, 1) if f'"{line}' in held), None)
            where = f"{USAGE}:{number}" if number else home
            options.update((option, where) for option in found.group(1).split(", "))
    return options, home


def mdoc_options(arguments):
    """The options of an mdoc .It line's arguments: Fl h is -h, Cm /? is /?;
    an operand (Ar FILE) is none."""
    words, options = arguments.split(), []
    for macro, word in zip(words, words[1:]):
        if macro in ("Fl", "Cm"):
            options.append(("-" if macro == "Fl" else "") + word.replace("\\-", "-"))
    return options


def manual_items():
    """(line, the .It line's arguments) of each item of the manual's OPTIONS,
    and the line of its heading."""
    items, inside, heading = [], False, 1
    for number, line in enumerate(read(MANUAL).splitlines(), 1):
        if line.startswith(".Sh "):
            inside = line == ".Sh OPTIONS"
            heading = number if inside else heading
        elif inside and line.startswith(".It "):
            items.append((number, line[len(".It "):]))
    return items, heading


def main():
    problems = []
    usage, usage_home = usage_options()
    items, heading = manual_items()
    manual = {option: f"{MANUAL}:{number}" for number, item in items for option in mdoc_options(item)}
    problems += [f"{where} gives {option} in the usage, but the manual's OPTIONS ({MANUAL}:{heading}) do not:"
                 f" add it there and to its translation, or take it out of the usage"
                 for option, where in usage.items() if option not in manual]
    problems += [f"{where} gives {option}, but the usage ({usage_home}) does not: add it to the usage, or take"
                 f" it out of the manual" for option, where in manual.items() if option not in usage]

    # po4a keeps an item's arguments as its msgid: the translation must keep
    # its options (whether it is done, texts.py translation says).
    entries = {po_string(entry.msgid): entry for entry in po_entries(read(TRANSLATION))}
    for number, item in items:
        entry = entries.get(item)
        translated = mdoc_options(po_string(entry.msgstr)) if entry else []
        if translated != mdoc_options(item):
            at = f"{TRANSLATION}:{entry.msgid[0][0]}" if entry else TRANSLATION
            problems.append(f"{MANUAL}:{number} gives {' '.join(mdoc_options(item)) or item}, which {at} does not"
                            f" translate as such ({' '.join(translated) or 'no translation'}): run make translation and"
                            f" translate it")

    cases = read_table(CASES)
    starts = {case.arguments[0] for case in cases.values() if case.arguments}
    problems += [f"{where} gives {option}, but no row of {CASES} starts its command line with it: add one"
                 f" that shows what it writes" for option, where in usage.items() if option not in starts]
    if problems:
        sys.exit("\n".join(problems))
    print(f"{len(usage)} options, in the usage, the manual, its translation and the table's rows alike:",
          " ".join(usage))


if __name__ == "__main__":
    main()
