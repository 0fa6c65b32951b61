# SPDX-License-Identifier: MIT
"""The command line's cases that need more than a row of the table, tried on
the program as a process, in a folder of its own.

  command.py WHAT EOL -- PROGRAM...

WHAT is one of
  table CASES   every case of the table that is only what is typed, its input
                in a file named on the command line: what the program writes
                and its exit status must be those of the same file as
                standard input, and the table's (standard input then holds
                other numbers)
  help          the usage, as --help writes it, has no line over 79 columns
                (the table's rows hold each option to its whole text)
  unreadable    a file that may not be read: nothing on standard output, the
                line on standard error that names it and says why, status 1
  long          a name too long to open: the same, with the general reason
"""
import concurrent.futures
import os
import sys
import tempfile

import check
from check import expected, fail, is_dialogue, judged, read_table

OTHER_NUMBERS = b"1 1\n"


def run(program, arguments, folder, typed=OTHER_NUMBERS, **how):
    return check.run([*program, *arguments], typed, cwd=folder, **how)


def table(path, eol, program, folder):
    """Each case from a file named on the command line and from the same file as standard input."""
    def one(case):
        number, (name, row) = case
        own = os.path.join(folder, str(number))
        os.mkdir(own)
        with open(os.path.join(own, "acquisto"), "wb") as file:
            file.write(row.typed)
        with open(os.path.join(own, "acquisto"), "rb") as file:
            redirected = run(program, [], own, typed=None, stdin=file)
        return name, run(program, ["acquisto"], own), redirected, expected(row, eol)

    cases = list(enumerate((name, row) for name, row in read_table(path).items() if is_dialogue(row)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=check.workers()) as pool:
        results = list(pool.map(one, cases))
    # Each against the table: the two could be wrong alike.
    for name, named, redirected, want in results:
        if judged(named, want):
            fail(f"{name}: cassa acquisto wrote or ended otherwise than the table"
                 f"\n  cassa < acquisto wrote {redirected!r}", *named, expected=want)
        if judged(redirected, want):
            fail(f"{name}: cassa < acquisto wrote or ended otherwise than the table", *redirected,
                 expected=want)
    print(f"{len(results)} cases: cassa FILE and cassa < FILE gave the table's bytes and status")


def refused(name, reason, eol, program, folder):
    """Nothing on standard output, the line that names the file and says why, status 1."""
    got = run(program, [name], folder)
    want = (b"", check.message("file_illeggibile", nome=name, ragione=check.message(reason)) + eol, 1)
    if judged(got, want):
        fail(f"cassa {name} should be refused, the file named", *got, expected=want)


def main(args):
    split = args.index("--")
    what, eol, program = args[0], check.LINE_ENDS[args[split - 1]], args[split + 1:]
    with tempfile.TemporaryDirectory(prefix="cassa-command-") as folder:
        if what == "table":
            table(args[1], eol, program, folder)
        elif what == "help":
            got = run(program, ["--help"], folder)
            wide = [line for line in got[0].split(eol) if len(line.decode("ascii", "replace")) > 79]
            if got[2] != 0 or wide:
                fail(f"cassa --help should write no line over 79 columns, and end with status 0: {wide}", *got)
        elif what == "unreadable":
            path = os.path.join(folder, "segreto.txt")
            with open(path, "wb") as file:
                file.write(b"4.5 3\n")
            os.chmod(path, 0)
            # root reads any file: the program runs without the capabilities
            # that let it, so that it meets the permissions as anyone does.
            if os.geteuid() == 0:
                program = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--", *program]
            refused("segreto.txt", "permesso_negato", eol, program, folder)
        elif what == "long":
            refused("x" * 300, "non_si_apre", eol, program, folder)
        else:
            sys.exit(f"command.py: no check called {what}")


if __name__ == "__main__":
    main(sys.argv[1:])
