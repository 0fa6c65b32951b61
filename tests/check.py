# SPDX-License-Identifier: MIT
"""Runs the program as a process and checks the exact bytes it writes.

  check.py CASES_FILE "GROUP: WHAT" EOL -- PROGRAM...   one case of the table
  check.py --list CASES_FILE                            the names of its cases, one a line,
      or the first line that is not a case, a comment or blank
  check.py --unwritable HOW EOL -- PROGRAM...           the result line cannot be written:
      full (a full device), closed (no standard output at all),
      after-prompt (a pipe whose reader leaves once it has the prompt, SIGPIPE ignored),
      sigpipe (the same with SIGPIPE as it comes: the signal must end the program)
  check.py --unreadable HOW EOL -- PROGRAM...           standard input cannot be read:
      folder, closed, write-only (open for writing only)
  check.py --messages                                   every line the program may write, one a line
  check.py --quotes all|console FILE...                 each FILE quotes every message, or those of a
      run in a console window of the program's own, exactly as the program writes them

A failure shows what was expected and what the program wrote on standard
output and standard error, and how it ended.
"""
import os
import re
import select
import signal
import subprocess
import sys
import time

PROMPT = b"Prezzo e quantita': "
RESULT = b"Importo da pagare = "
READ_ERROR = [b"cassa: impossibile leggere prezzo e quantita'",
              b"Scrivere due numeri separati da uno spazio, con il punto decimale: 4.5 3"]
# A number too large for its type gets the range instead of the example.
RANGE_ERROR = [READ_ERROR[0], b"Il prezzo va da -3.4e38 a 3.4e38, la quantita' da -2147483648 a 2147483647"]
INPUT_ERROR = [b"cassa: impossibile leggere lo standard input"]
WRITE_ERROR = [b"cassa: impossibile scrivere l'importo da pagare"]
# Only on Windows, in a console window of the program's own, which closes when it ends.
HOLD = b"Premere Invio per chiudere la finestra."

# A run takes milliseconds; under Wine, now and then ten seconds or more
# while it waits for its server. Past this the program is taken to hang.
# CTest's own timeout is longer, so that this script is the one that reports.
# CASSA_DEADLINE sets another, for the tests of this script.
DEADLINE = float(os.environ.get("CASSA_DEADLINE") or 25)


def workers():
    """Runs to keep going at once: two for each processor that this process
    may use, which taskset or a container may make fewer than the machine has."""
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return 2 * (usable or 1)


def lines(texts, eol):
    return b"".join(text + eol for text in texts)


class TableError(Exception):
    pass


# In what is typed: \n, \r, \t, and \xHH for any byte.
ESCAPE = re.compile(r"\\(?:x([0-9A-Fa-f]{2})|([nrt]))?")
CONTROLS = {"n": b"\n", "r": b"\r", "t": b"\t"}


def unescape(text, where):
    typed, last = b"", 0
    for escape in ESCAPE.finditer(text):
        hexadecimal, control = escape.groups()
        if not (hexadecimal or control):
            raise TableError(f"{where}: a backslash starts \\n, \\r, \\t or \\xHH, not: {text}")
        typed += text[last:escape.start()].encode()
        typed += bytes([int(hexadecimal, 16)]) if hexadecimal else CONTROLS[control]
        last = escape.end()
    return typed + text[last:].encode()


def read_table(path):
    """{"GROUP: WHAT": (typed, amount)} of every case, in order. The one reader
    of the table: CMake registers the names that --list prints."""
    cases = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            where = f"{path}:{number}"
            fields = [field.strip() for field in line.split("|")]
            if len(fields) != 4 or not (fields[0] and fields[1] and fields[3]):
                raise TableError(f"{where}: a case has four fields, group | what | typed | amount,"
                                 f" and only typed may be empty, not: {line.rstrip()}")
            group, what, typed, amount = fields
            name = f"{group}: {what}"
            if ";" in name:
                raise TableError(f"{where}: a semicolon would split the name in CMake: {name}")
            if name in cases:
                raise TableError(f"{where}: a second case named {name!r}")
            cases[name] = unescape(typed, where), amount.encode()
    return cases


def dialogue(amount, eol):
    """(standard output, standard error, status) of a case whose amount is
    AMOUNT: nan for a failed read, "nan out of range" for a number too large."""
    shown, _, why = amount.partition(b" ")
    errors = {b"": READ_ERROR if shown == b"nan" else [], b"out of range": RANGE_ERROR}[why]
    return PROMPT + RESULT + shown + eol, lines(errors, eol), 0


def find_case(path, wanted):
    try:
        cases = read_table(path)
    except TableError as error:
        sys.exit(str(error))
    if wanted not in cases:
        sys.exit(f"no case named {wanted!r} in {path}")
    return cases[wanted]


def ending(status):
    """How a process ended, as a person would say it."""
    if status is None:
        return "no exit: it was still running, so it was killed"
    if status < 0:
        return f"killed by {signal.Signals(-status).name}"
    return f"exit status {status}"


def fail(why, stdout, stderr, status, expected=None):
    """Ends the check, showing everything the program did."""
    def shown(output):
        return "(not read by this test)" if output is None else repr(output)
    report = [why]
    if expected is not None:
        report += [f"  expected standard output {shown(expected[0])}",
                   f"  expected standard error  {shown(expected[1])}",
                   f"  expected {ending(expected[2])}"]
    report += [f"       got standard output {shown(stdout)}",
               f"       got standard error  {shown(stderr)}",
               f"       got {ending(status)}"]
    sys.exit("\n".join(report))


def cannot_start(program, error):
    sys.exit(f"the program could not be started: {' '.join(program)}: {error.strerror}")


def run(program, typed, **how):
    """(standard output, standard error, exit status) of one run."""
    how.setdefault("stdout", subprocess.PIPE)
    if typed is not None:
        how["input"] = typed
    try:
        done = subprocess.run(program, stderr=subprocess.PIPE, timeout=DEADLINE, **how)
    except subprocess.TimeoutExpired as late:
        # What was read before the deadline: None there means nothing came.
        stdout = (late.stdout or b"") if how["stdout"] is subprocess.PIPE else None
        fail("the program did not end", stdout, late.stderr or b"", None)
    except OSError as error:
        cannot_start(program, error)
    return done.stdout, done.stderr, done.returncode


def read_prompt(child):
    """What the program writes before it waits for input, up to the prompt's length."""
    seen = b""
    deadline = time.monotonic() + DEADLINE
    while len(seen) < len(PROMPT):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([child.stdout], [], [], left)[0]:
            break
        chunk = os.read(child.stdout.fileno(), len(PROMPT) - len(seen))
        if not chunk:
            break
        seen += chunk
    return seen


def reader_leaves_after_prompt(program, sigpipe):
    """Standard output is a pipe that is closed once the prompt is read, before
    anything is typed. With SIGPIPE ignored, as a script may do, the write
    itself must fail; else the signal ends the program (Popen restores it)."""
    ignore = None if sigpipe else lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    try:
        child = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 preexec_fn=ignore)
    except OSError as error:
        cannot_start(program, error)
    seen = read_prompt(child)
    if seen != PROMPT:
        status = child.poll()
        child.kill()
        _, error = child.communicate()
        fail(f"before anything is typed, standard output should be the prompt {PROMPT!r}",
             seen, error, status)
    child.stdout.close()
    try:
        _, error = child.communicate(b"4.5 3\n", timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        child.kill()
        _, error = child.communicate()
        fail("the program did not end", seen, error, None)
    return None, error, child.returncode


def unwritable(how, program):
    if how == "full":
        with open("/dev/full", "wb") as full:
            return run(program, b"4.5 3\n", stdout=full)
    if how == "closed":
        return run(program, b"4.5 3\n", stdout=None, preexec_fn=lambda: os.close(1))
    return reader_leaves_after_prompt(program, how == "sigpipe")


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


def roff_text(source):
    """The words of a manual page's source, its requests and escapes taken out."""
    lines = []
    for line in source.splitlines():
        if line.startswith(('.\\"', "'\\\"")):
            continue
        if line.startswith("."):
            line = line.partition(" ")[2]
        for escape, meaning in (("\\&", ""), ("\\ ", " "), ("\\-", "-"), ("\\e", "\\")):
            line = line.replace(escape, meaning)
        lines.append(line)
    return "\n".join(lines)


def quoted(message, text):
    """Whether text quotes message: its blanks may break a line, as text is
    wrapped, but a blank that ends it must be there."""
    words = message.decode().split(" ")
    ending = ""
    if words[-1] == "":
        words.pop()
        ending = r"[ \t]"
    return re.search(r"\s+".join(map(re.escape, words)) + ending, text) is not None


def quotes(which, paths):
    messages = [PROMPT, RESULT, HOLD]
    if which == "all":
        messages[2:2] = [*READ_ERROR, RANGE_ERROR[1], *INPUT_ERROR, *WRITE_ERROR]
    unquoted = []
    for path in paths:
        with open(path, encoding="utf-8") as file:
            text = file.read()
        if path.endswith((".1", ".1.in")):
            text = roff_text(text)
        unquoted += [f"{path} does not quote {message.decode()!r}" for message in messages
                     if not quoted(message, text)]
    if unquoted:
        sys.exit("\n".join(unquoted))


def main(args):
    if args[0] == "--quotes":
        quotes(args[1], args[2:])
        return
    if args[0] == "--list":
        try:
            print("\n".join(read_table(args[1])))
        except TableError as error:
            sys.exit(str(error))
        return
    if args[0] == "--messages":
        for line in [PROMPT, RESULT, *READ_ERROR, RANGE_ERROR[1], *INPUT_ERROR, *WRITE_ERROR, HOLD]:
            sys.stdout.buffer.write(line + b"\n")
        return

    split = args.index("--")
    options, program = args[:split], args[split + 1:]
    eol = {"lf": b"\n", "crlf": b"\r\n"}[options[-1]]

    if options[0] == "--unwritable":
        got = unwritable(options[1], program)
        # Standard output is not the test's to read here. SIGPIPE at its
        # default ends the program before it can say anything.
        if options[1] == "sigpipe":
            expected = (None, b"", -signal.SIGPIPE)
        else:
            expected = (got[0], lines(WRITE_ERROR, eol), 1)
    elif options[0] == "--unreadable":
        got = unreadable(options[1], program)
        expected = (PROMPT + RESULT + b"nan" + eol, lines(INPUT_ERROR, eol), 1)
    else:
        typed, amount = find_case(options[0], options[1])
        got = run(program, typed)
        expected = dialogue(amount, eol)
    if got != expected:
        fail("the program wrote or ended otherwise than expected", *got, expected=expected)


if __name__ == "__main__":
    main(sys.argv[1:])
