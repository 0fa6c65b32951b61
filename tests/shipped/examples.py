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
      the command lines of a Windows text: each command indented by four
      blanks and the lines under it, indented by eight, that it shows; a
      block of them is PowerShell's when the paragraph before it names
      PowerShell, else the Command Prompt's. They are run twice by Wine's cmd
      in a folder of their own (PowerShell's as the cmd lines that do what
      PowerShell would), with PROGRAM.exe as cassa.exe in another folder:
      as the installer leaves it, on PATH; and as the zip leaves it, in
      %USERPROFILE%\\Downloads\\FOLDER, after the text's own PATH line for
      that shell ("set PATH=" or "$env:Path +="), which must name it. A
      block that runs the installer or its uninstaller is not run: they
      need a prefix of their own, where installer.py runs both with /S. The
      manual that follows the opening of a shipped text (README.txt,
      LEGGIMI.txt) has its shell sessions and its examples in prose, as
      mandoc wrote them ('0.1 7' gives 0.6, and the Italian's in curly
      quotes): these are run as the sh kind runs them, with PROGRAM.exe
      under WINE as cassa.

A session that types at the keyboard (its prompt followed by the numbers)
needs a person, and is left to the console tests. What a command writes on
standard error follows what it writes on standard output, as on a console.
An example that cannot run as written fails, naming its line.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from check import DEADLINE, PROMPT, RESULT, judged, roff_text, translations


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


PATH_STEP = {"cmd": re.compile(r"set PATH=%PATH%;(.+)"),
             "powershell": re.compile(r'\$env:Path \+= ";(.+)"')}
INSTALLER = re.compile(r"-setup\.exe\b|\bUninstall\.exe\b", re.IGNORECASE)


def cmd_sessions(numbered):
    """(line number, command, lines it shows, shell) of each command line;
    the shell of a block that runs the installer or its uninstaller is
    "installer"."""
    sessions, paragraph, shell, blocks = [], [], "cmd", []
    for index, (number, line) in enumerate(numbered):
        if indentation(line) == 0 and line.strip():
            paragraph.append(line)
            continue
        if paragraph:
            shell = "powershell" if "PowerShell" in " ".join(paragraph) else "cmd"
            paragraph = []
            blocks.append([])
        if indentation(line) != 4 or not line.strip():
            continue
        shown = []
        for _, after in numbered[index + 1:]:
            if indentation(after) != 8 or not after.strip():
                break
            shown.append(after.strip())
        (blocks[-1] if blocks else sessions).append((number, line.strip(), shown, shell))
    for block in blocks:
        installer = any(INSTALLER.search(command) for _, command, _, _ in block)
        sessions += [(number, command, shown, "installer" if installer else shell)
                     for number, command, shown, shell in block]
    return sessions


def powershell(command, work):
    """The cmd line that does what PowerShell 5.1 does for COMMAND, for the
    forms the texts use, or None. Its echo writes each word as a line of
    UTF-16 with a mark, so that file is written here."""
    if match := PATH_STEP["powershell"].fullmatch(command):
        return "set PATH=%PATH%;" + re.sub(r"\$env:(\w+)", r"%\1%", match[1])
    if match := re.fullmatch(r"echo ((?:\w+ )*\w+) > ([\w.]+)", command):
        (work / match[2]).write_bytes("".join(f"{word}\r\n" for word in match[1].split()).encode("utf-16"))
        return "rem"
    if match := re.fullmatch(r'"([^"%&|<>]*)" \| (cassa.*)', command):
        return f"echo {match[1]}| {match[2]}"
    if re.fullmatch(r"cassa(?: [\w.-]+)*", command):
        return command
    return None


CHARGED = re.compile(r"\b(\d+)\s+(?:are\s+charged\s+as|si\s+pagano\s+come|as|come)\s+(\d+)\b")
# In Markdown's quotes, mandoc's ASCII ones (as the Windows text has them)
# or its UTF-8 ones; the blank between the numbers is whatever the text
# holds, so that one that is not a plain space is typed, and fails.
GIVES = re.compile(r"[`'\u2018]([-+.\w]+\s[-+\w]+)[`'\u2019]\s+(?:gives|d\u00e0)\s+`?([-+.\w]*\w)`?")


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


def typed_at_keyboard(shown):
    return any(line.startswith(PROMPT.decode()) and not line[len(PROMPT):].startswith(RESULT.decode())
               for line in shown)


def compared(path, number, command, shown, done, who=""):
    got = (done.stdout + done.stderr).decode(errors="replace").replace("\r\n", "\n").splitlines()
    # A session shows both streams together, as a terminal does.
    if not judged((got, [], done.returncode), (shown, [], 0)):
        return []
    # What a copy of the text would type, and the screen does not show.
    typed = command.partition("  # ")[0]
    unseen = sorted({f"U+{ord(c):04X}" for c in typed if not (c.isascii() and (c.isprintable() or c == "\t"))})
    unseen = f"\n  what it types holds {', '.join(unseen)}, which a copy of the text keeps" if unseen else ""
    return [f"{path}:{number}: {command}{who}{unseen}\n  the text shows {shown!r}\n"
            f"  it wrote       {got!r}, exit status {done.returncode}"]


def run_windows(path, sessions, program, runner, work, environment):
    """Runs each line as the installer's user and as the zip's types it."""
    failures, steps = [], {}
    for number, command, _, shell in sessions:
        if match := PATH_STEP[shell].fullmatch(command):
            steps[shell] = (number, command, match[1])
    for shell in PATH_STEP:
        if shell not in steps:
            failures.append(f"{path}: no PATH line for the zip's users in {shell}, "
                            f"as {PATH_STEP[shell].pattern!r}")
    if failures:
        return failures
    # The zip's folder, from the Command Prompt's line, in a user profile of
    # this run's own, where the PowerShell line must name it too.
    profile = work / "profile"
    folder = steps["cmd"][2]
    if not folder.startswith("%USERPROFILE%\\"):
        return [f"{path}:{steps['cmd'][0]}: the PATH line should start the folder with %USERPROFILE%\\"]
    unzipped = profile.joinpath(*folder.split("\\")[1:])
    unzipped.mkdir(parents=True)
    shutil.copy(program, unzipped / "cassa.exe")
    installed = work / "installed"
    installed.mkdir()
    shutil.copy(program, installed / "cassa.exe")
    for who in "installer", "zip":
        documents = work / f"Documents-{who}"
        documents.mkdir()
        for number, command, shown, shell in sessions:
            if typed_at_keyboard(shown) or PATH_STEP[shell].fullmatch(command):
                continue
            line = command if shell == "cmd" else powershell(command, documents)
            if ".\\" in command:
                failures.append(f"{path}:{number}: {command}\n  .\\ runs a program from the current folder, "
                                f"and cassa.exe is not in the user's own; name it as cassa")
                continue
            if line is None:
                failures.append(f"{path}:{number}: {command}\n  is not a PowerShell line that examples.py "
                                f"knows how to run; give it a form in powershell() there")
                continue
            batch = ["@echo off", f"set USERPROFILE=Z:{profile}".replace("/", "\\")]
            if who == "zip":
                step = steps[shell][1]
                batch.append(step if shell == "cmd" else powershell(step, documents))
            batch.append(line)
            script = documents / "example.cmd"
            script.write_bytes("".join(f"{part}\r\n" for part in batch).encode())
            run = dict(environment)
            if who == "installer":
                run["WINEPATH"] = f"Z:{installed}"
            try:
                done = subprocess.run([*runner, "cmd", "/c", "example.cmd"], cwd=documents, env=run,
                                      capture_output=True, timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                failures.append(f"{path}:{number}: {command}\n  did not end in {DEADLINE:g} s")
                continue
            finally:
                script.unlink()
            failures += compared(path, number, command, shown, done, f"  (in {shell}, cassa from the {who})")
    return failures


def main(args):
    split = args.index("--")
    kind, path, rest, runner = args[0], args[1], args[2:split], args[split + 1:]
    with open(path, encoding="utf-8-sig") as file:
        text = file.read()
    numbered = translations(text) if path.endswith(".po") else list(enumerate(text.splitlines(), 1))
    if path.endswith((".1", ".1.in", ".po")):
        numbered = [(number, roff_text(line)) for number, line in numbered]
    # A Windows text's manual, if it has one, is run as any other's, with
    # the Windows program.
    sessions = sh_sessions(numbered) + prose_sessions(numbered)
    cassa = runner if kind == "sh" else [*runner, rest[0]]

    failures, ran = [], 0
    with tempfile.TemporaryDirectory(prefix="cassa-examples-") as folder:
        work = pathlib.Path(folder)
        environment = dict(os.environ)
        if kind == "cmd":
            windows = []
            for number, command, shown, shell in cmd_sessions(numbered):
                if shell == "installer":
                    print(f"{path}:{number}: {command}: in a block that runs the installer or its uninstaller, which need a "
                          f"prefix of their own, so it is not run here (installer.py runs both with /S)")
                else:
                    windows.append((number, command, shown, shell))
            failures += run_windows(path, windows, rest[0], runner, work, environment)
            ran = 2 * sum(not typed_at_keyboard(shown) and not PATH_STEP[shell].fullmatch(command)
                          for _, command, shown, shell in windows)
        tools = work / "bin"
        tools.mkdir()
        wrapper = tools / "cassa"
        words = [os.path.abspath(word) if os.path.exists(word) else word for word in cassa]
        wrapper.write_text("#!/bin/sh\nexec " + " ".join(f"'{word}'" for word in words) + ' "$@"\n')
        wrapper.chmod(0o755)
        environment["PATH"] = f"{tools}{os.pathsep}{environment['PATH']}"
        for number, command, shown in sessions:
            if typed_at_keyboard(shown):
                print(f"{path}:{number}: {command}: types at the keyboard, so it is left to the console tests")
                continue
            ran += 1
            try:
                done = subprocess.run(["sh", "-c", command], cwd=work, env=environment, capture_output=True,
                                      timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                failures.append(f"{path}:{number}: {command}\n  did not end in {DEADLINE:g} s")
                continue
            failures += compared(path, number, command, shown, done)
    print(f"{path}: {ran} examples run, {len(failures)} gave otherwise than the text shows")
    if not ran:
        failures.append(f"{path}: no example found to run")
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main(sys.argv[1:])
