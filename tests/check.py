"""Runs the program as a process and checks the exact bytes it writes.

  check.py CASES_FILE "GROUP: WHAT" EOL -- PROGRAM...   one case of the table
  check.py --unwritable full|closed EOL -- PROGRAM...   output to a full device, or none at all
"""
import os
import subprocess
import sys

PROMPT = b"Prezzo e quantita': "
RESULT = b"Importo da pagare = "
READ_ERROR = (b"cassa: impossibile leggere prezzo e quantita'; scrivere due numeri"
              b" separati da uno spazio, con il punto decimale, ad esempio: 4.5 3")
WRITE_ERROR = b"cassa: impossibile scrivere l'importo da pagare"


def find_case(path, wanted):
    with open(path, encoding="utf-8") as table:
        for line in table:
            if line.strip() and not line.startswith("#"):
                group, what, typed, amount = (field.strip() for field in line.split("|"))
                if f"{group}: {what}" == wanted:
                    typed = typed.replace("\\n", "\n").replace("\\r", "\r").replace("\\t", "\t")
                    return typed.encode(), amount.encode()
    sys.exit(f"no case named {wanted!r} in {path}")


def run(program, typed, **how):
    how.setdefault("stdout", subprocess.PIPE)
    return subprocess.run(program, input=typed, stderr=subprocess.PIPE, timeout=60, **how)


def expect(what, got, wanted):
    if got != wanted:
        sys.exit(f"{what}:\n  expected {wanted!r}\n       got {got!r}")


def main(args):
    split = args.index("--")
    options, program = args[:split], args[split + 1:]
    eol = {"lf": b"\n", "crlf": b"\r\n"}[options[-1]]

    if options[0] == "--unwritable":
        if options[1] == "full":
            with open("/dev/full", "wb") as full:
                done = run(program, b"4.5 3\n", stdout=full)
        else:
            done = run(program, b"4.5 3\n", stdout=None, preexec_fn=lambda: os.close(1))
        expect("standard error", done.stderr, WRITE_ERROR + eol)
        expect("exit status", done.returncode, 1)
        return

    typed, amount = find_case(options[0], options[1])
    done = run(program, typed)
    expect("standard output", done.stdout, PROMPT + RESULT + amount + eol)
    expect("standard error", done.stderr, READ_ERROR + eol if amount == b"nan" else b"")
    expect("exit status", done.returncode, 0)


if __name__ == "__main__":
    main(sys.argv[1:])
