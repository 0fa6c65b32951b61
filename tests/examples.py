# SPDX-License-Identifier: MIT
"""Runs the examples of a text as they are written, and compares what they
write with what the text shows.

  examples.py sh TEXT -- PROGRAM...
      the shell sessions of README.md or a manual page: each line "$ COMMAND"
      and the lines under it, at its indentation, that it writes; run by sh
      in a folder of their own, one after another, with PROGRAM as cassa
  examples.py cmd TEXT PROGRAM.exe -- WINE...
      the Command Prompt lines of a Windows text: each command indented by
      four blanks and the lines under it, indented by eight, that it shows;
      run by Wine's cmd in a folder that holds PROGRAM.exe as cassa.exe.
      PowerShell's lines (".\\cassa") are not run.

A session that types at the keyboard (its prompt followed by the numbers)
needs a person, and is left to the console tests. What a command writes on
standard error follows what it writes on standard output, as on a console.
An example that cannot run as written fails, naming its line.
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from check import DEADLINE, PROMPT, RESULT, roff_text


def indentation(line):
    return len(line) - len(line.lstrip(" "))


def sh_sessions(text):
    """(line number, command, lines it writes) of each "$ " line."""
    lines = text.splitlines()
    sessions = []
    for number, line in enumerate(lines, 1):
        if not line.lstrip().startswith("$ "):
            continue
        depth, shown = indentation(line), []
        for after in lines[number:]:
            if not after.strip() or indentation(after) != depth or after.lstrip().startswith("$ "):
                break
            shown.append(after.strip())
        sessions.append((number, line.lstrip()[2:], shown))
    return sessions


def cmd_sessions(text):
    """(line number, command, lines it shows) of each Command Prompt line."""
    lines = text.splitlines()
    sessions = []
    for number, line in enumerate(lines, 1):
        if indentation(line) != 4 or not line.strip() or ".\\" in line:
            continue
        shown = []
        for after in lines[number:]:
            if indentation(after) != 8 or not after.strip():
                break
            shown.append(after.strip())
        sessions.append((number, line.strip(), shown))
    return sessions


def typed_at_keyboard(shown):
    return any(line.startswith(PROMPT.decode()) and not line[len(PROMPT):].startswith(RESULT.decode())
               for line in shown)


def main(args):
    split = args.index("--")
    kind, path, rest, runner = args[0], args[1], args[2:split], args[split + 1:]
    with open(path, encoding="utf-8-sig") as file:
        text = file.read()
    if path.endswith((".1", ".1.in")):
        text = roff_text(text)
    sessions = sh_sessions(text) if kind == "sh" else cmd_sessions(text)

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
            shutil.copy(rest[0], work / "cassa.exe")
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
