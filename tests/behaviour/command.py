# SPDX-License-Identifier: MIT
"""The command line, tried on the program as a process, in a folder of its own.

  command.py WHAT EOL -- PROGRAM...

WHAT is one of
  table CASES   every case of the table, its input in a file named on the
                command line: what the program writes and its exit status
                must be those of the same file as standard input, and the
                table's (standard input then holds other numbers)
  help          --help, -h and /?: each the whole usage, lines of 79 columns
                at most, status 0, nothing else
  version V     --version: "cassa V", then the licence in a line, status 0
  dash          - reads standard input
  dashdash      -- ends the options: -- -x, -- --version and -- --help read
                the files of those names
  missing, folder, unreadable
                a file that cannot be read: nothing on standard output, one
                line on standard error that names the file and says why, status 1
  unwritable    --help and --version to a full device: status 1
  long          a name too long to open: named, status 1
  unknown, operands
                an unknown option, two files: nothing on standard output, one
                line on standard error that names the argument, quoted, and
                says to try cassa --help, status 2
  empty         an empty file name: shown quoted, status 1
  forbidden     on Windows, a name with a character no file name may have:
                the general reason, status 1
  numbers       the numbers given as arguments: one line that says how to give
                them, status 2; a file with a number for its name is read
  wide          a file whose name has a letter outside Windows' code pages
"""
import concurrent.futures
import os
import sys
import tempfile
from itertools import zip_longest

import check
from check import PROMPT, fail, lines, read_table

OTHER_NUMBERS = b"1 1\n"
HELP = ("--help", "-h", "/?")
# The usage, whole, as check.py holds the messages: a line dropped from it,
# such as the one of --, is a fault.
USAGE = [b"Uso: cassa [FILE]",
         b"     cassa --help | --version",
         b"",
         b"Chiede il prezzo unitario e la quantita' di un articolo e scrive l'importo",
         b"da pagare; da tre pezzi in su, uno dei pezzi e' in omaggio.",
         b"",
         b"I due numeri si leggono dal FILE, se indicato; senza FILE, o con -, dallo",
         b"standard input.",
         b"",
         b"  -h, --help, /?  mostra questo aiuto ed esce",
         b"  --version       mostra la versione ed esce",
         b"  --              fine delle opzioni: cio' che segue e' il FILE",
         b"",
         b"Il manuale: man cassa, o man -L it cassa; su Windows LEGGIMI.txt."]


def run(program, arguments, folder, typed=OTHER_NUMBERS, **how):
    return check.run([*program, *arguments], typed, cwd=folder, **how)


dialogue = check.dialogue


def table(path, eol, program, folder):
    """Each case from a file named on the command line and from the same file as standard input."""
    def one(case):
        number, (name, (typed, amount)) = case
        own = os.path.join(folder, str(number))
        os.mkdir(own)
        with open(os.path.join(own, "acquisto"), "wb") as file:
            file.write(typed)
        with open(os.path.join(own, "acquisto"), "rb") as file:
            redirected = run(program, [], own, typed=None, stdin=file)
        return name, run(program, ["acquisto"], own), redirected, dialogue(amount, eol)

    cases = list(enumerate(read_table(path).items()))
    with concurrent.futures.ThreadPoolExecutor(max_workers=check.workers()) as pool:
        results = list(pool.map(one, cases))
    # Each against the table: the two could be wrong alike.
    for name, named, redirected, expected in results:
        if named != expected:
            fail(f"{name}: cassa acquisto wrote or ended otherwise than the table"
                 f"\n  cassa < acquisto wrote {redirected!r}", *named, expected=expected)
        if redirected != expected:
            fail(f"{name}: cassa < acquisto wrote or ended otherwise than the table", *redirected,
                 expected=expected)
    print(f"{len(results)} cases: cassa FILE and cassa < FILE gave the table's bytes and status")


def refused(arguments, status, names, eol, program, folder, **how):
    """Nothing on standard output, one line on standard error that holds names, the status."""
    got = run(program, arguments, folder, **how)
    stdout, stderr, code = got
    line = stderr[:-len(eol)] if stderr.endswith(eol) else None
    if stdout or code != status or line is None or eol in line or not all(name in line for name in names):
        fail(f"with arguments {arguments}, standard output should be empty, standard error one line"
             f" with {names}, and the status {status}", *got)


def main(args):
    split = args.index("--")
    what, eol, program = args[0], {"lf": b"\n", "crlf": b"\r\n"}[args[split - 1]], args[split + 1:]
    with tempfile.TemporaryDirectory(prefix="cassa-command-") as folder:
        os.chmod(folder, 0o755)
        if what == "table":
            table(args[1], eol, program, folder)
        elif what == "help":
            expected = (lines(USAGE, eol), b"", 0)
            for option in HELP:
                got = run(program, [option], folder)
                wide = [line for line in got[0].split(eol) if len(line.decode("ascii", "replace")) > 79]
                if wide:
                    fail(f"cassa {option} should write no line over 79 columns: {wide}", *got)
                if got != expected:
                    shown = zip_longest(got[0].split(eol), expected[0].split(eol))
                    line = next((f"; its line {number} is {had!r}, not {wanted!r}"
                                 for number, (had, wanted) in enumerate(shown, 1) if had != wanted), "")
                    fail(f"cassa {option} should write the whole usage, nothing else, and end with status 0{line}",
                         *got, expected=expected)
        elif what == "version":
            got = run(program, ["--version"], folder)
            version_lines = got[0].split(eol)
            if len(version_lines) != 3 or version_lines[0] != b"cassa " + args[1].encode() \
                    or not version_lines[1].startswith(b"Licenza MIT") or got[1:] != (b"", 0):
                fail(f"--version should write 'cassa {args[1]}' and the licence, each in a line, and"
                     " end with status 0", *got)
        elif what == "dash":
            got = run(program, ["-"], folder, typed=b"4.5 3\n")
            if got != dialogue(b"9", eol):
                fail("cassa - should read standard input", *got, expected=dialogue(b"9", eol))
        elif what == "dashdash":
            for name in ("-x", "--version", "--help"):
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(b"4.5 3\n")
                got = run(program, ["--", name], folder)
                if got != dialogue(b"9", eol):
                    fail(f"cassa -- {name} should read the file {name}", *got, expected=dialogue(b"9", eol))
        elif what == "missing":
            refused(["nessuno.txt"], 1, [b'"nessuno.txt"', b"non esiste"], eol, program, folder)
        elif what == "folder":
            os.mkdir(os.path.join(folder, "cartella"))
            refused(["cartella"], 1, [b'"cartella":', b"una cartella"], eol, program, folder)
        elif what == "unreadable":
            path = os.path.join(folder, "segreto.txt")
            with open(path, "wb") as file:
                file.write(b"4.5 3\n")
            os.chmod(path, 0)
            # root reads any file, so the program runs as nobody there.
            # root reads any file: the program runs without the capabilities
            # that let it, so that it meets the permissions as anyone does.
            if os.geteuid() == 0:
                program = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", "--", *program]
            refused(["segreto.txt"], 1, [b'"segreto.txt"', b"permesso negato"], eol, program, folder)
        elif what == "unwritable":
            with open("/dev/full", "wb") as full:
                for option in ("--help", "--version"):
                    got = run(program, [option], folder, stdout=full)
                    if got[2] != 1:
                        fail(f"{option} to a full device should end with status 1", None, got[1], got[2])
        elif what == "long":
            refused(["x" * 300], 1, [b"x" * 300, b"non si puo' aprire"], eol, program, folder)
        elif what == "unknown":
            refused(["-x"], 2, [b'"-x"', b"cassa --help"], eol, program, folder)
        elif what == "operands":
            for name in ("primo", "secondo"):
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(b"4.5 3\n")
            refused(["primo", "secondo"], 2, [b'"secondo"', b"cassa --help"], eol, program, folder)
        elif what == "empty":
            refused([""], 1, [b'""', b"non esiste"], eol, program, folder)
        elif what == "numbers":
            for numbers in (["4.5", "3"], ["-5", "3"], ["1e3"], ["+2.5E1"]):
                refused(numbers, 2, [b"i numeri si scrivono quando vengono chiesti, o in un file"], eol, program,
                        folder)
            with open(os.path.join(folder, "4.5"), "wb") as file:
                file.write(b"10 3\n")
            got = run(program, ["4.5"], folder)
            if got != dialogue(b"20", eol):
                fail("a file named 4.5 should be read, as any other", *got, expected=dialogue(b"20", eol))
        elif what == "forbidden":
            # Windows opens no name with a *: a reason of its own, the general one.
            refused(["a*b.txt"], 1, [b'"a*b.txt"', b"il file non si puo' aprire"], eol, program, folder)
        elif what == "wide":
            with open(os.path.join(folder, "acquisto-\u03a9\u0107.txt"), "wb") as file:
                file.write(b"4.5 3\n")
            got = run(program, ["acquisto-\u03a9\u0107.txt"], folder)
            if got != dialogue(b"9", eol):
                fail("a file named with an Omega and a Polish c-acute should be read", *got,
                     expected=dialogue(b"9", eol))
        else:
            sys.exit(f"command.py: no check called {what}")


if __name__ == "__main__":
    main(sys.argv[1:])
