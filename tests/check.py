# SPDX-License-Identifier: MIT
"""Runs the program as a process and checks the exact bytes it writes.

  check.py CASES_FILE "GROUP: WHAT" EOL -- PROGRAM...   one case of the table
  check.py --unwritable HOW EOL -- PROGRAM...           the result line cannot be written:
      full (a full device), closed (no standard output at all),
      after-prompt (a pipe whose reader leaves once it has the prompt)
  check.py --unreadable HOW EOL -- PROGRAM...           standard input cannot be read:
      folder, closed, write-only (open for writing only)
"""
import os
import signal
import subprocess
import sys

PROMPT = b"Prezzo e quantita': "
RESULT = b"Importo da pagare = "
READ_ERROR = [b"cassa: impossibile leggere prezzo e quantita'",
              b"Scrivere due numeri separati da uno spazio, con il punto decimale: 4.5 3"]
INPUT_ERROR = [b"cassa: impossibile leggere lo standard input"]
WRITE_ERROR = [b"cassa: impossibile scrivere l'importo da pagare"]


def lines(texts, eol):
    return b"".join(text + eol for text in texts)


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
    if typed is not None:
        how["input"] = typed
    return subprocess.run(program, stderr=subprocess.PIPE, timeout=60, **how)


def expect(what, got, wanted):
    if got != wanted:
        sys.exit(f"{what}:\n  expected {wanted!r}\n       got {got!r}")


def reader_leaves_after_prompt(program):
    """Standard output is a pipe that is closed once the prompt is read, before
    anything is typed; SIGPIPE is ignored, so the write itself must fail."""
    child = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
    seen = b""
    while len(seen) < len(PROMPT):
        chunk = child.stdout.read1(len(PROMPT) - len(seen))
        if not chunk:
            break
        seen += chunk
    expect("standard output before anything is typed", seen, PROMPT)
    child.stdout.close()
    child.stdin.write(b"4.5 3\n")
    child.stdin.close()
    error = child.stderr.read()
    return subprocess.CompletedProcess(program, child.wait(timeout=60), None, error)


def unwritable(how, program):
    if how == "full":
        with open("/dev/full", "wb") as full:
            return run(program, b"4.5 3\n", stdout=full)
    if how == "closed":
        return run(program, b"4.5 3\n", stdout=None, preexec_fn=lambda: os.close(1))
    return reader_leaves_after_prompt(program)


def unreadable(how, program):
    if how == "folder":
        folder = os.open(os.path.dirname(os.path.abspath(__file__)), os.O_RDONLY)
        try:
            return run(program, None, stdin=folder)
        finally:
            os.close(folder)
    if how == "closed":
        return run(program, None, preexec_fn=lambda: os.close(0))
    with open(os.devnull, "wb") as write_only:
        return run(program, None, stdin=write_only)


def main(args):
    split = args.index("--")
    options, program = args[:split], args[split + 1:]
    eol = {"lf": b"\n", "crlf": b"\r\n"}[options[-1]]

    if options[0] == "--unwritable":
        done = unwritable(options[1], program)
        expect("standard error", done.stderr, lines(WRITE_ERROR, eol))
        expect("exit status", done.returncode, 1)
    elif options[0] == "--unreadable":
        done = unreadable(options[1], program)
        expect("standard output", done.stdout, PROMPT + RESULT + b"nan" + eol)
        expect("standard error", done.stderr, lines(INPUT_ERROR, eol))
        expect("exit status", done.returncode, 1)
    else:
        typed, amount = find_case(options[0], options[1])
        done = run(program, typed)
        expect("standard output", done.stdout, PROMPT + RESULT + amount + eol)
        expect("standard error", done.stderr, lines(READ_ERROR, eol) if amount == b"nan" else b"")
        expect("exit status", done.returncode, 0)


if __name__ == "__main__":
    main(sys.argv[1:])
