# SPDX-License-Identifier: MIT
"""Runs the program as a process and checks the exact bytes it writes.

  check.py CASES_FILE "GROUP: WHAT" [WORD=VALUE...] EOL -- PROGRAM...
      one case of the table; the values fill the {word}s of a message that it shows by name
  check.py --list CASES_FILE SYSTEM                     the names of its cases for SYSTEM (Linux,
      Windows), one a line, or the first line that is not a case, a comment or blank
  check.py --unwritable HOW EOL -- PROGRAM...           the result line cannot be written, as a
      pipe whose reader leaves once it has the prompt: after-prompt (SIGPIPE ignored),
      sigpipe (SIGPIPE as it comes: the signal must end the program)
  check.py --messages                                   every line of the dialogue, one a line
  check.py --quotes all|console FILE...                 each FILE quotes every message, or those of a
      run in a console window of the program's own, exactly as the program writes them
  check.py --skipped JUNIT                              what a CTest run (the JUnit file that its
      preset writes) left out for want of a tool, and the package that brings it

The table's head comment says how a case is written. A failure shows what
was expected and what the program wrote on standard output and standard
error, and how it ended.
"""
import ast
import codecs
import collections
import difflib
import itertools
import os
import pathlib
import re
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree

# Every text the program writes lives in src/messaggi.h, which the tests
# read rather than copy: {NAME: (text, "src/messaggi.h:LINE")}.
HOME = pathlib.Path(__file__).resolve().parent.parent / "src" / "messaggi.h"
LITERAL = r'"(?:[^"\\]|\\.)*"'


def read_messages(path=HOME):
    source = path.read_text(encoding="ascii")
    messages = {}
    for found in re.finditer(rf"constexpr char (\w+)\[\] =\s*((?:{LITERAL}\s*)+);", source):
        text = "".join(literal[1:-1] for literal in re.findall(LITERAL, found.group(2)))
        line = source.count("\n", 0, found.start()) + 1
        messages[found.group(1)] = (codecs.decode(text, "unicode_escape").encode(),
                                    f"src/{path.name}:{line} ({found.group(1)})")
    return messages


HOMES = read_messages()


def message(name, **values):
    """The program's text called name, each {word} in it replaced by values[word]."""
    text = HOMES[name][0]
    for word, value in values.items():
        text = text.replace(b"{" + word.encode() + b"}", value if isinstance(value, bytes) else value.encode())
    return text


PROMPT = message("domanda")
RESULT = message("risultato")
READ_ERROR = [message("non_letti"), message("come_scriverli")]
# A number too large for its type gets the range instead of the example.
RANGE_ERROR = [READ_ERROR[0], message("intervallo")]
INPUT_ERROR = [message("entrata_illeggibile")]
WRITE_ERROR = [message("uscita_impossibile")]
# The price and the quantity typed where a file should be named.
NUMBERS_ERROR = [message("numeri_come_argomenti")]
# The messages that a case may name instead of typing them out again: on
# standard error, and on standard output where no prompt comes first.
NAMED = {"input error": INPUT_ERROR, "write error": WRITE_ERROR, "numbers error": NUMBERS_ERROR}
SHOWN_NAMED = {"usage": "aiuto", "version": "versione"}
# Only on Windows, in a console window of the program's own, which closes when it ends.
HOLD = message("attesa")
# Where an early message of the command line sends the user for help, on a
# line of its own.
HELP_LINE = message("opzione_sconosciuta").split(b"\n")[1]
# What --messages prints and the texts quote: the dialogue's lines and the
# help line; and those that a console window of the program's own shows.
MESSAGES = [PROMPT, RESULT, *READ_ERROR, RANGE_ERROR[1], *INPUT_ERROR, *WRITE_ERROR, HOLD, HELP_LINE]
CONSOLE = [PROMPT, RESULT, HOLD]
# Why a file cannot be read, as message("file_illeggibile") says it.
REASONS = ["non_esiste", "permesso_negato", "cartella", "non_si_apre"]

# A run takes milliseconds; under Wine, now and then ten seconds or more
# while it waits for its server, and under valgrind a number of a million
# digits some seven on two busy processors. Past this the program is taken
# to hang. CTest's own limit is longer, so that this script is the one that
# reports. CASSA_TIME_SCALE, which a slow build's preset sets, scales every
# limit of the tests; CASSA_DEADLINE sets this one in seconds, for the tests
# of this script.
TIME_SCALE = float(os.environ.get("CASSA_TIME_SCALE") or 1)
DEADLINE = float(os.environ.get("CASSA_DEADLINE") or 40 * TIME_SCALE)


def workers():
    """Runs to keep going at once: four for each processor that this process
    may use, which taskset or a container may make fewer than the machine has.
    A run under Wine spends most of its time waiting for Wine's server: on
    two processors, 1,000 of them took 26 s two at a time a processor, 18 s
    eight."""
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return 4 * (usable or 1)


def lines(texts, eol):
    return b"".join(text + eol for text in texts)


class TableError(Exception):
    pass


# In what is typed: \n, \r, \t, \xHH for any byte, and \(TEXT*N) for TEXT
# N times over.
ESCAPE = re.compile(r"\\(?:x([0-9A-Fa-f]{2})|([nrt])|\(([^*)]+)\*([0-9]+)\))?")
CONTROLS = {"n": b"\n", "r": b"\r", "t": b"\t"}


def unescape(text, where):
    typed, last = b"", 0
    for escape in ESCAPE.finditer(text):
        hexadecimal, control, repeated, times = escape.groups()
        if not (hexadecimal or control or repeated):
            raise TableError(f"{where}: a backslash starts \\n, \\r, \\t, \\xHH or \\(TEXT*N), not: {text}")
        typed += text[last:escape.start()].encode()
        if repeated:
            typed += repeated.encode() * int(times)
        else:
            typed += bytes([int(hexadecimal, 16)]) if hexadecimal else CONTROLS[control]
        last = escape.end()
    return typed + text[last:].encode()


# A case: the file and line it is written on, the system it runs on (None:
# everywhere), its arguments, standard input and output when the command
# line takes them elsewhere (the operator and its file), the files and
# folders it needs (content None: a folder), what is typed, and what it must
# write: the amount (None: no dialogue), what standard output shows instead
# of the dialogue (None: nothing; else a text, or the name of a message of
# SHOWN_NAMED), the exit status, and the whole of standard error (None: the
# amount's own lines).
Case = collections.namedtuple("Case", "where system command arguments stdin stdout files typed amount shown status"
                                      " error")
SYSTEM = re.compile(r"on (Linux|Windows):\s*")
# The operators that take a file, and those that close the stream.
REDIRECTIONS = {"<": "input", "0>": "input", ">": "output"}
CLOSINGS = {"<&-": "input", ">&-": "output"}


def command_line(text, where):
    """(arguments, standard input, standard output, files) of a case's command line."""
    words, *needs = text.split(";")
    try:
        words = iter(shlex.split(words))
    except ValueError as error:
        raise TableError(f"{where}: the command line cannot be split as a shell would ({error}): {text}")
    arguments, streams = [], {}
    for word in words:
        stream = REDIRECTIONS.get(word) or CLOSINGS.get(word)
        if stream is None:
            arguments.append(word)
            continue
        if stream in streams:
            raise TableError(f"{where}: standard {stream} is taken twice: {text}")
        target = next(words, None) if word in REDIRECTIONS else None
        if word in REDIRECTIONS and target is None:
            raise TableError(f"{where}: {word} names no file: {text}")
        streams[stream] = (word, target)
    files = []
    for need in map(str.strip, needs):
        name, colon, content = need.partition(":")
        if need.endswith("/") and len(need) > 1:
            files.append((need[:-1], None))
        elif colon and name.strip():
            files.append((name.strip(), unescape(content.strip(), where)))
        else:
            raise TableError(f"{where}: after a semicolon comes a file, NAME: TEXT, or a folder, NAME/,"
                             f" not: {need}")
    return arguments, streams.get("input"), streams.get("output"), files


def writes(text, where):
    """(amount, what standard output shows instead, status, standard error) of
    what a case must write."""
    found = re.search(r"(?:^|,)\s*err\s+", text)
    head, error = (text[:found.start()], text[found.end():]) if found else (text, None)
    parts = [part.strip() for part in head.split(",")] if head.strip() else []
    shown = None
    if parts and parts[0].startswith("out "):
        shown = parts.pop(0)[len("out "):].strip()
        shown = shown if shown in SHOWN_NAMED else unescape(shown, where)
    if (any(part.split(" ")[0] == "out" for part in parts) or shown is not None and parts
            and not parts[0].startswith("status ")):
        raise TableError(f"{where}: out TEXT comes first, in place of an amount, and a comma in its TEXT is"
                         f" \\x2C, not: {text}")
    amount = parts.pop(0) if parts and shown is None and not parts[0].startswith("status") else None
    status = None
    if parts:
        status = re.fullmatch(r"status (\d+)", parts[0])
        if not status:
            raise TableError(f"{where}: a status is the word status and a whole number, not: {parts[0]}")
        parts.pop(0)
    if parts or not (amount or shown or status or error):
        raise TableError(f"{where}: what a case writes is an amount or out TEXT, status N and err MESSAGE, in"
                         f" this order, any of them left out but not all, not: {text}")
    number, _, why = (amount or "").partition(" ")
    if why and (number, why) != ("nan", "out of range"):
        raise TableError(f"{where}: an amount is one word, or nan out of range, not: {amount}")
    if error is not None:
        error = b"\n".join(NAMED[error]) if error in NAMED else unescape(error, where)
    return (amount and amount.encode()), shown, (status and int(status.group(1))), error


def read_table(path):
    """{"GROUP: WHAT": Case} of every case, in order. The one reader of the
    table: CMake registers the names that --list prints."""
    cases = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            where = f"{path}:{number}"
            system = SYSTEM.match(line.lstrip())
            fields = [field.strip() for field in line.lstrip()[system.end() if system else 0:].split("|")]
            if len(fields) != 5 or not (fields[0] and fields[1] and fields[4]):
                raise TableError(f"{where}: a case has five fields, group | what | command line | typed | writes,"
                                 f" and only the command line and typed may be empty, not: {line.rstrip()}")
            group, what, command, typed, written = fields
            name = f"{group}: {what}"
            if ";" in name:
                raise TableError(f"{where}: a semicolon would split the name in CMake: {name}")
            if name in cases:
                raise TableError(f"{where}: a second case named {name!r}")
            arguments, stdin, stdout, files = command_line(command, where)
            if stdin and typed:
                raise TableError(f"{where}: nothing can be typed, since the command line takes standard input"
                                 f" elsewhere: {line.rstrip()}")
            case = Case(where, system and system.group(1), command, arguments, stdin, stdout, files,
                        unescape(typed, where), *writes(written, where))
            if stdout and case.shown is not None:
                raise TableError(f"{where}: out TEXT is what standard output shows, which the command line takes"
                                 f" elsewhere: {line.rstrip()}")
            cases[name] = case
    return cases


def is_dialogue(case):
    """Whether the case is only what is typed: no arguments, no files, no stream taken elsewhere."""
    return not case.command


# The line ends that the scripts take by name: a Windows build writes CR LF.
LINE_ENDS = {"lf": b"\n", "crlf": b"\r\n"}


def expected(case, eol, values=None):
    """(standard output, standard error, status) that the case must give; no
    standard output where the command line takes it elsewhere. values are
    the {word}s of a message that the case shows by name."""
    stdout = None
    if case.stdout:
        pass
    elif case.shown in SHOWN_NAMED:
        name, values = SHOWN_NAMED[case.shown], values or {}
        missing = sorted(set(re.findall(r"\{(\w+)\}", HOMES[name][0].decode())) - values.keys())
        if missing:
            sys.exit(f"{case.where}: the message {case.shown} needs its values, WORD=VALUE before the line end:"
                     f" {', '.join(missing)}")
        stdout = lines(message(name, **values).removesuffix(b"\n").split(b"\n"), eol)
    elif case.shown is not None:
        stdout = lines(case.shown.removesuffix(b"\n").split(b"\n"), eol)
    else:
        stdout = b"" if case.amount is None else PROMPT + RESULT + case.amount.partition(b" ")[0] + eol
    if case.error is not None:
        stderr = case.error.replace(b"\n", eol) + eol
    else:
        shown, _, why = (case.amount or b"").partition(b" ")
        stderr = lines(RANGE_ERROR if why else READ_ERROR if shown == b"nan" else [], eol)
    return stdout, stderr, case.status or 0


def find_case(path, wanted):
    try:
        cases = read_table(path)
    except TableError as error:
        sys.exit(str(error))
    if wanted not in cases:
        sys.exit(f"no case named {wanted!r} in {path}")
    return cases[wanted]


# The parts of a run, in the order that run() gives them; a console's
# screen stands in for both streams, which it shows together.
PARTS = ("standard output", "standard error", "exit status")


def judged(got, want):
    """The parts in which the run got differs from the run want, both as
    run() gives them: none when they agree. Every checker judges a whole run
    by this alone, so that none can leave out a part of it."""
    if len(got) != len(PARTS) or len(want) != len(PARTS):
        raise ValueError(f"a run is {len(PARTS)} parts, {', '.join(PARTS)}: {got!r}, {want!r}")
    return [part for part, had, wanted in zip(PARTS, got, want) if had != wanted]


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
    if expected is not None:
        # Where the texts expected here live, when one is what differs.
        homes = [home for text, home in HOMES.values()
                 if b"{" not in text and len(text) > 20 and any(text in (want or b"") for want in expected[:2])]
        report += ["  the program's texts expected here are those of " + ", ".join(homes)] if homes else []
        report += [rule_lives()] if amount_differs((stdout, stderr, status), expected) else []
        report += first_difference(stdout, expected[0])
    sys.exit("\n".join(report))


def first_difference(got, want):
    """In a text of many lines, such as the usage, the first line that differs."""
    if not got or not want or got == want or want.count(b"\n") < 3:
        return []
    pairs = itertools.zip_longest(got.splitlines(keepends=True), want.splitlines(keepends=True))
    number, (had, wanted) = next((number, pair) for number, pair in enumerate(pairs, 1) if pair[0] != pair[1])
    return [f"  standard output's line {number} is {had!r}, not {wanted!r}"]


# The free-unit rule lives in the program and, worked out on its own, in the
# model: the line of each that charges the quantity, found in the files as
# they are, so that a row whose amount differs names both.
RULE = (("src/main.cpp", r"\bqtatot\s*=(?!=)"), ("tests/behaviour/model.py", r"^\s*charged\s*=(?!=)"))


def rule_lives():
    """One line naming where the free-unit rule charges the quantity."""
    places = []
    for path, assignment in RULE:
        lines = (HOME.parent.parent / path).read_text(encoding="utf-8").splitlines()
        found = [number for number, line in enumerate(lines, 1) if re.search(assignment, line)]
        places.append(f"{path}:{found[0]}" if found else f"{path} (no line matches {assignment})")
    return f"  the amounts differ: the free-unit rule charges the quantity at {' and at '.join(places)}"


def amount_differs(got, want):
    """Whether both runs wrote the result line, with amounts that differ."""
    outputs = [output or b"" for output in (got[0], want[0])]
    return all(RESULT in output for output in outputs) and len({output.split(RESULT, 1)[1] for output in outputs}) > 1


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


def run_case(case, program):
    """(standard output, standard error, exit status) of the case, run in a
    new folder of its own that holds the files it needs."""
    with tempfile.TemporaryDirectory(prefix="cassa-case-") as folder:
        for name, content in case.files:
            if content is None:
                os.mkdir(os.path.join(folder, name))
            else:
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(content)
        how, closed, opened = {"cwd": folder}, [], []

        def redirected(target, flags):
            opened.append(os.open(os.path.join(folder, target), flags, 0o644))
            return opened[-1]
        operator, target = case.stdin or (None, None)
        if operator == "<&-":
            closed.append(0)
        elif operator:
            how["stdin"] = redirected(target, os.O_RDONLY if operator == "<" else os.O_WRONLY)
        operator, target = case.stdout or (None, None)
        if operator == ">&-":
            how["stdout"] = None
            closed.append(1)
        elif operator:
            how["stdout"] = redirected(target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        if closed:
            how["preexec_fn"] = lambda: [os.close(stream) for stream in closed]
        try:
            return run([*program, *case.arguments], None if case.stdin else case.typed, **how)
        finally:
            for stream in opened:
                os.close(stream)


# roff's escapes that stand for a character, or none, in the manual's words.
ESCAPES = (("\\&", ""), ("\\ ", " "), ("\\-", "-"), ("\\(dq", '"'), ("\\e", "\\"))


def roff_text(source):
    """The words of a manual page's source, its requests and escapes taken out."""
    lines = []
    for line in source.splitlines():
        if line.startswith(('.\\"', "'\\\"")):
            lines.append("")
            continue
        if line.startswith("."):
            line = line.partition(" ")[2]
        for escape, meaning in ESCAPES:
            line = line.replace(escape, meaning)
        lines.append(line)
    return "\n".join(lines)


# An entry of a PO file: its references ("doc/cassa.1.in:105") and flags
# ("fuzzy"), and its msgid and msgstr as (line of the PO file, piece) of each
# of their quoted strings, so that a quote of either names its own line.
Entry = collections.namedtuple("Entry", "references flags msgid msgstr")


def po_entries(source):
    """The entries of a PO file that are not obsolete, the header aside: the
    one reader of the PO format, for every test that reads doc/po/it.po."""
    entries, block = [], []
    for number, line in enumerate([*source.splitlines(), ""], 1):
        if line.strip():
            block.append((number, line))
            continue
        strings, key = {}, None
        for at, text in block:
            if text.startswith("msg"):
                key, _, text = text.partition(" ")
                strings[key] = []
            if key and text.startswith('"'):
                strings[key].append((at, ast.literal_eval(text)))
        if "msgid" in strings and "msgstr" in strings and "".join(piece for _, piece in strings["msgid"]):
            lines = [text for _, text in block]
            entries.append(Entry([where for text in lines if text.startswith("#: ") for where in text[3:].split()],
                                 [flag.strip() for text in lines if text.startswith("#, ")
                                  for flag in text[3:].split(",")],
                                 strings["msgid"], strings["msgstr"]))
        block = []
    return entries


def po_string(pieces):
    """The text of a msgid or msgstr."""
    return "".join(piece for _, piece in pieces)


def po_split(pieces):
    """Each line of text of a msgid or msgstr, as the (line of the PO file,
    text) pieces that make it: a PO string's continuation lines join, as its
    reader does."""
    lines, line = [], []
    for number, piece in pieces:
        while piece:
            head, newline, piece = piece.partition("\n")
            line.append((number, head))
            if newline:
                lines.append(line)
                line = []
    return lines + [line] if line else lines


def po_lines(pieces, after):
    """(line of the PO file, line of text) of each line of a msgid or msgstr,
    and a blank line on the line after it, po4a's escapes of < and > taken out."""
    numbered = [(line[0][0], "".join(text for _, text in line)) for line in po_split(pieces)]
    numbered.append((after, ""))
    return [(number, line.replace("E<lt>", "<").replace("E<gt>", ">")) for number, line in numbered]


def translations(source):
    """(line of the PO file, line of text) of every line of its translations,
    a blank line after each, po4a's escapes of < and > taken out."""
    return [numbered for entry in po_entries(source)
            for numbered in po_lines(entry.msgstr, entry.msgstr[-1][0] + 1)]


def roff_pieces(pieces):
    """roff_text of one line of a manual page that a PO file holds in pieces,
    each (line of the PO file, text), as (text, line) pieces again."""
    whole = "".join(piece for _, piece in pieces)
    if whole.startswith(('.\\"', "'\\\"")):
        return []
    # A request's name goes, and the blank after it, wherever the pieces break.
    drop = len(whole.partition(" ")[0]) + 1 if whole.startswith(".") else 0
    words = []
    for number, piece in pieces:
        piece, drop = piece[drop:], max(0, drop - len(piece))
        for escape, meaning in ESCAPES:
            piece = piece.replace(escape, meaning)
        words.append((piece.replace("E<lt>", "<").replace("E<gt>", ">"), number))
    return words


def po_text(source):
    """The words of a PO file's entries, msgid and msgstr alike, as a manual
    page's (its entries are roff), and the line of the PO file that each of
    their characters stands on, each line of text ending with a line end."""
    pieces = []
    for entry in po_entries(source):
        for strings in (entry.msgid, entry.msgstr):
            for line in po_split(strings):
                pieces += [*roff_pieces(line), ("\n", line[-1][0])]
    text = "".join(piece for piece, _ in pieces)
    return text, [number for piece, number in pieces for _ in piece] + [pieces[-1][1] if pieces else 1]


def text_of(path):
    """The words of a text as a reader sees them, and the line of the file
    that each of its characters stands on."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    if path.endswith(".po"):
        return po_text(text)
    if path.endswith((".1", ".1.in")):
        text = roff_text(text)
    numbers, number = [], 1
    for character in text:
        numbers.append(number)
        number += character == "\n"
    return text, numbers + [number]


def pattern(message):
    """A regular expression for a line of a message: its blanks may break a
    line, as text is wrapped, a blank that ends it must be there, and a
    {word} is any name in quotes, or any of the reasons for {ragione}."""
    words = message.decode().split(" ")
    ending = ""
    if words[-1] == "":
        words.pop()
        ending = r"[ \t]"
    reasons = "|".join(re.escape(HOMES[reason][0].decode()) for reason in REASONS)
    parts = [re.escape(word) for word in words]
    parts = [part.replace(re.escape("{ragione}"), f"(?:{reasons})") for part in parts]
    parts = [re.sub(re.escape("\\{") + r"\w+" + re.escape("\\}"), lambda _: '[^"\n]*', part) for part in parts]
    return r"\s+".join(parts) + ending


def quoted(message, text):
    """Whether text quotes message."""
    return re.search(pattern(message), text) is not None


# How near a run of a text's words must come to a message to be taken for
# an old copy of it, and to the nearest run, since a message's old copies
# are alike and the words around them are not.
LIKENESS = 0.6
AS_NEAR = 0.15


def old_copies(message, text):
    """(where, words) of each run of the text's words, across blanks and line
    ends, most like the message: its old copies, however they are wrapped."""
    words = [(found.start(), found.group()) for found in re.finditer(r"\S+", text)]
    likeness = difflib.SequenceMatcher(autojunk=False)
    likeness.set_seq2(message.strip())
    near = []
    # An old copy may have a word more or less than the message.
    for count in {max(1, len(message.split()) + more) for more in (-1, 0, 1)}:
        for first in range(max(1, len(words) - count + 1)):
            likeness.set_seq1(" ".join(word for _, word in words[first:first + count]))
            if likeness.real_quick_ratio() > LIKENESS and likeness.quick_ratio() > LIKENESS:
                near.append((likeness.ratio(), first, count))
    copies, taken = [], set()
    near.sort(reverse=True)
    for ratio, first, count in near:
        run = set(range(first, first + count))
        if ratio > max(LIKENESS, near[0][0] - AS_NEAR) and not run & taken:
            taken |= run
            copies.append((words[first][0], " ".join(word for _, word in words[first:first + count])))
    return sorted(copies)


def quotes(which, paths):
    """Each text quotes every message of which, and every line that it
    quotes of a message of the program's own ("cassa: ...") is one that the
    program writes: a message changed in src/messaggi.h alone fails here,
    naming the file and line of each old copy."""
    messages = MESSAGES if which == "all" else CONSOLE
    diagnostics = [pattern(line) for text, _ in HOMES.values() for line in text.split(b"\n")
                   if line.startswith(b"cassa: ")]
    wrong = []
    for path in paths:
        text, numbers = text_of(path)
        for message in messages:
            if quoted(message, text):
                continue
            home = next(home for known, home in HOMES.values() if message in known.split(b"\n"))
            old = old_copies(message.decode(), text)
            wrong += [f"{path}:{numbers[at]} does not quote {message.decode()!r}, the program's {home}:"
                      f" is this an old copy? {copy!r}" for at, copy in old]
            wrong += [] if old else [f"{path}:1 does not quote {message.decode()!r}, the program's {home}"]
        for found in re.finditer(r"cassa: (?=[a-z])", text):
            if not any(re.match(diagnostic + r"(?![\w'])", text[found.start():]) for diagnostic in diagnostics):
                wrong.append(f"{path}:{numbers[found.start()]} quotes a message that the program does not write"
                             f" (see src/messaggi.h): {text[found.start():].split(chr(10))[0][:90]!r}")
    if wrong:
        sys.exit("\n".join(wrong))


# A test that leaves out any of its work for want of a tool says so on a
# line of its own that starts so, naming the tool and its package.
SKIPPED = "skipped: "


def skipped(path):
    """Each test of a run that was skipped or left a part out, with its reasons,
    so that make test names them beside CTest's bare "(Skipped)"."""
    left_out = []
    for test in xml.etree.ElementTree.parse(path).getroot().iter("testcase"):
        reasons = [line[len(SKIPPED):] for line in (test.findtext("system-out") or "").splitlines()
                   if line.startswith(SKIPPED)]
        if test.get("status") == "notrun" and test.find("skipped") is not None and not reasons:
            reasons = ["it gives no reason"]
        left_out += [f"  {test.get('name')}:\n    {reason}" for reason in reasons]
    if left_out:
        print("Left out for want of a tool, the rest as CTest says above:", *left_out, sep="\n")


def main(args):
    if args[0] == "--skipped":
        skipped(args[1])
        return
    if args[0] == "--quotes":
        quotes(args[1], args[2:])
        return
    if args[0] == "--list":
        try:
            print("\n".join(name for name, case in read_table(args[1]).items() if case.system in (None, args[2])))
        except TableError as error:
            sys.exit(str(error))
        return
    if args[0] == "--messages":
        for line in MESSAGES:
            sys.stdout.buffer.write(line + b"\n")
        return

    split = args.index("--")
    options, program = args[:split], args[split + 1:]
    eol = LINE_ENDS[options[-1]]

    if options[0] == "--unwritable":
        if options[1] not in ("after-prompt", "sigpipe"):
            sys.exit(f"no way of leaving after the prompt called {options[1]!r}")
        got = reader_leaves_after_prompt(program, options[1] == "sigpipe")
        # Standard output is not the test's to read here. SIGPIPE at its
        # default ends the program before it can say anything.
        if options[1] == "sigpipe":
            want = (None, b"", -signal.SIGPIPE)
        else:
            want = (None, lines(WRITE_ERROR, eol), 1)
        why = "the program wrote or ended otherwise than expected"
    else:
        case = find_case(options[0], options[1])
        got = run_case(case, program)
        values = options[2:-1]
        if not all("=" in value for value in values):
            sys.exit(f"a value is WORD=VALUE, not: {' '.join(value for value in values if '=' not in value)}")
        want = expected(case, eol, dict(value.split("=", 1) for value in values))
        typed = f" with {case.typed!r} typed" if case.typed else ""
        why = (f"{case.where}: {options[1]}: `{f'cassa {case.command}'.strip()}`{typed}"
               " wrote or ended otherwise than expected")
    if judged(got, want):
        fail(why, *got, expected=want)


if __name__ == "__main__":
    main(sys.argv[1:])
