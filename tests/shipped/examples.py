# SPDX-License-Identifier: MIT
"""Runs the examples of a text as they are written, and compares what they
write with what the text shows.

  examples.py sh TEXT -- PROGRAM...
      the shell sessions of README.md, a manual page or its translation (the
      translations of a PO file): each line "$ COMMAND" and the lines under
      it, at its indentation, that it writes; run by sh in a folder of their
      own, one after another, with PROGRAM as cassa. The examples of the
      rule in prose, "3 are charged as 2, 6 as 5" ("3 si pagano come 2"),
      run as a price of 1 and that quantity; "`0.1 7` gives `0.6`", as typed.
  examples.py cmd TEXT PROGRAM.exe -- WINE...
      the Command Prompt lines of a Windows text: each command indented by
      four blanks and the lines under it, indented by eight, that it shows;
      run by Wine's cmd in a folder of their own, with PROGRAM.exe as
      cassa.exe in another folder on PATH.
      PowerShell's lines (".\\cassa") are not run.

A session that types at the keyboard (its prompt followed by the numbers)
needs a person, and is left to the console tests. What a command writes on
standard error follows what it writes on standard output, as on a console.
An example that cannot run as written fails, naming its line.
"""
import ast
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from check import DEADLINE, PROMPT, RESULT, roff_text


def indentation(line):
    return len(line) - len(line.lstrip(" "))


def sh_sessions(numbered):
    """(line number, command, lines it writes) of each "$ " line."""
    sessions = []
    for index, (number, line) in enumerate(numbered):
        if not line.lstrip().startswith("$ "):
            continue
        depth, shown = indentation(line), []
        for _, after in numbered[index + 1:]:
            if not after.strip() or indentation(after) != depth or after.lstrip().startswith("$ "):
                break
            shown.append(after.strip())
        sessions.append((number, line.lstrip()[2:], shown))
    return sessions


def cmd_sessions(numbered):
    """(line number, command, lines it shows) of each Command Prompt line."""
    sessions = []
    for index, (number, line) in enumerate(numbered):
        if indentation(line) != 4 or not line.strip() or ".\\" in line:
            continue
        shown = []
        for _, after in numbered[index + 1:]:
            if indentation(after) != 8 or not after.strip():
                break
            shown.append(after.strip())
        sessions.append((number, line.strip(), shown))
    return sessions


CHARGED = re.compile(r"\b(\d+)\s+(?:are\s+charged\s+as|si\s+pagano\s+come|as|come)\s+(\d+)\b")
GIVES = re.compile(r"`([-+.\w]+ [-+\w]+)` gives `([^`\s]+)`")


def prose_sessions(numbered):
    """The examples in prose as sessions: "N as M" is a price of 1 and a
    quantity of N that gives M; "`P Q` gives `A`", P Q typed."""
    text = "\n".join(line for _, line in numbered)

    def session(match, typed):
        number = numbered[text.count("\n", 0, match.start())][0]
        prose = " ".join(match[0].split())
        return number, f"echo '{typed}' | cassa  # {prose}", [f"{PROMPT.decode()}{RESULT.decode()}{match[2]}"]
    return [session(match, f"1 {match[1]}") for match in CHARGED.finditer(text)] + \
        [session(match, match[1]) for match in GIVES.finditer(text)]


def translations(source):
    """(line of the PO file, line of text) of every line of its translations,
    a blank line after each, po4a's escapes of < and > taken out."""
    numbered, pieces = [], None
    for number, line in enumerate([*source.splitlines(), ""], 1):
        if line.startswith("msgstr "):
            pieces, line = [], line[len("msgstr "):]
        if pieces is not None and line.startswith('"'):
            pieces.append((number, ast.literal_eval(line)))
            continue
        if pieces:
            started, text = None, ""
            for piece_line, piece in pieces:
                while piece:
                    started = started or piece_line
                    head, newline, piece = piece.partition("\n")
                    text += head
                    if newline:
                        numbered.append((started, text))
                        started, text = None, ""
            if started:
                numbered.append((started, text))
            numbered.append((number, ""))
        pieces = None
    return [(number, line.replace("E<lt>", "<").replace("E<gt>", ">")) for number, line in numbered]


def typed_at_keyboard(shown):
    return any(line.startswith(PROMPT.decode()) and not line[len(PROMPT):].startswith(RESULT.decode())
               for line in shown)


def main(args):
    split = args.index("--")
    kind, path, rest, runner = args[0], args[1], args[2:split], args[split + 1:]
    with open(path, encoding="utf-8-sig") as file:
        text = file.read()
    numbered = translations(text) if path.endswith(".po") else list(enumerate(text.splitlines(), 1))
    if path.endswith((".1", ".1.in", ".po")):
        numbered = [(number, roff_text(line)) for number, line in numbered]
    sessions = sh_sessions(numbered) + prose_sessions(numbered) if kind == "sh" else cmd_sessions(numbered)

    failures, ran = [], 0
    with tempfile.TemporaryDirectory(prefix="cassa-examples-") as folder:
        work = pathlib.Path(folder)
        environment = dict(os.environ)
        if kind == "sh":
            tools = work / "bin"
            tools.mkdir()
            wrapper = tools / "cassa"
            words = [os.path.abspath(word) if os.path.exists(word) else word for word in runner]
            wrapper.write_text("#!/bin/sh\nexec " + " ".join(f"'{word}'" for word in words) + ' "$@"\n')
            wrapper.chmod(0o755)
            environment["PATH"] = f"{tools}{os.pathsep}{environment['PATH']}"
        else:
            # As the texts have it: cassa on PATH, as the installer puts it,
            # and the commands typed in a folder of the user's own.
            installed = work / "cassa"
            installed.mkdir()
            shutil.copy(rest[0], installed / "cassa.exe")
            environment["WINEPATH"] = f"Z:{installed}"
            work = work / "Documents"
            work.mkdir()
        for number, command, shown in sessions:
            if typed_at_keyboard(shown):
                print(f"{path}:{number}: {command}: types at the keyboard, so it is left to the console tests")
                continue
            ran += 1
            line = ["sh", "-c", command] if kind == "sh" else [*runner, "cmd", "/c", command]
            try:
                done = subprocess.run(line, cwd=work, env=environment, capture_output=True, timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                failures.append(f"{path}:{number}: {command}\n  did not end in {DEADLINE:g} s")
                continue
            got = (done.stdout + done.stderr).decode(errors="replace").replace("\r\n", "\n").splitlines()
            if got != shown or done.returncode != 0:
                failures.append(f"{path}:{number}: {command}\n  the text shows {shown!r}\n"
                                f"  it wrote       {got!r}, exit status {done.returncode}")
    print(f"{path}: {ran} examples run, {len(failures)} gave otherwise than the text shows")
    if not ran:
        failures.append(f"{path}: no example found to run")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main(sys.argv[1:])
