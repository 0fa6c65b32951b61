# SPDX-License-Identifier: MIT
"""Runs the program on the console of an 80x25 terminal and reads the screen
through a terminal emulator, as a person sees it.

  screen.py HOW KEYS AMOUNT -- PROGRAM...

Meant for Wine's console, which redraws with escape sequences: before anything
is typed, the first line must show the prompt with the cursor just after its
blank; after KEYS and Enter, the screen must show the typed line, the result
line and, after a failed read, the two error lines, each on a line of its own.
HOW is what follows:
  holds    the console is the program's own, as after a double-click: the
           line that asks for Enter follows, the program is still running
           seconds later, and Enter ends it with status 0;
  interrupt  the same, but Ctrl+C instead of Enter must end it at once;
  ends     the console is shared (PROGRAM started by cmd /c): the program
           ends by itself with status 0, and the screen shows nothing more;
  file     KEYS are standard input, from a file, and the screen the output:
           the prompt and the result line stand on one line, and the program
           ends by itself;
  hurried  as holds, but Enter is tapped twice as soon as the line that asks
           for it shows, and again AGAIN_AFTER later, inside the half
           second whose keys do not count: the window still waits;
  typed-ahead
           as holds, but KEYS come with two Enters more at once;
  many-keys
           as holds, but 100 keys are typed at the line that asks for
           Enter before Enter itself: the window still waits until it;
  to-file  the console is standard input and a file standard output: the
           program writes the dialogue there and ends by itself;
  dropped  KEYS are in a file named on the command line, as when the file is
           dropped onto cassa.exe in File Explorer: its own console shows the
           prompt and the result line on one line, then the line that asks
           for Enter, and holds as after a double-click;
  refused  KEYS is what is given on the command line of a console of the
           program's own, a folder, a missing file or two files, and AMOUNT
           the status: the screen shows the line that names it, then the
           line that asks for Enter, and Enter ends it with that status.
Needs pyte (Debian: python3-pyte).
"""
import fcntl
import os
import struct
import sys
import tempfile
import termios
import time

import pyte

from check import HOLD, PROMPT, READ_ERROR, RESULT, ending, judged, message
from console import end, read_screen, spawn

COLUMNS, ROWS = 80, 25


def render(raw):
    screen = pyte.Screen(COLUMNS, ROWS)
    pyte.ByteStream(screen).feed(raw)
    return screen


def text(screen):
    """The lines that show anything, without the blanks that end them."""
    shown = [line.rstrip() for line in screen.display]
    while shown and not shown[-1]:
        shown.pop()
    return shown


def prompt_shown(raw):
    screen = render(raw)
    return text(screen) == [PROMPT.decode().rstrip()] and (screen.cursor.x, screen.cursor.y) == (len(PROMPT), 0)


def wait_for_keys(fd, seconds=20):
    """Waits until the console reads keys itself: Wine's puts the terminal in
    raw mode just after the prompt, and keys typed before would be cooked."""
    deadline = time.monotonic() + seconds
    while termios.tcgetattr(fd)[3] & termios.ICANON:
        if time.monotonic() > deadline:
            sys.exit(f"the console did not start reading keys in {seconds} s")
        time.sleep(0.01)


# Long enough for a program that would end by itself to have ended, even
# under a busy Wine, which is what the hold must not do.
STILL_RUNNING_AFTER = 3
# Keys of the hold's first half second do not count; one this long after
# its line shows is one that a hold cut to a tenth (50 ms) would take. The
# console shows the line and passes a key on in under 10 ms together, even
# with two processors each busy twice over (measured: a key stops being
# dropped between 0.49 and 0.5 s after the line shows), so 0.3 s are left.
# Should this script itself come to the tap later than LATE, it is not
# sent, since it could fall after the half second: a stall here makes the
# test pass, not fail.
AGAIN_AFTER = 0.2
LATE = 0.3


def check_screen(raw, expected, status, still=""):
    shown = text(render(raw))
    # The screen is both streams at once.
    if judged((shown, [], status), (expected, [], 0)):
        sys.exit(f"the screen or the ending differs:\n  expected {expected!r}, exit status 0{still}"
                 f"\n     shows {shown!r}, {ending(status)}")


def error_lines(amount):
    """After a failed read, the two lines that say so."""
    return [line.decode() for line in READ_ERROR] if amount == b"nan" else []


def from_file(keys, amount, program):
    """Standard input from a file, standard output the terminal."""
    with tempfile.TemporaryFile() as typed:
        typed.write(keys + b"\n")
        typed.seek(0)
        pid, fd = spawn(program, lambda: (set_size(), os.dup2(typed.fileno(), 0)))
        raw = read_screen(fd, b"", lambda s: False)
        status = end(pid)
    expected = [(PROMPT + RESULT + amount).decode(), *error_lines(amount)]
    check_screen(raw, expected, status)


def to_file(keys, amount, program):
    """The console as standard input, a file as standard output."""
    with tempfile.TemporaryFile() as written:
        pid, fd = spawn(program, lambda: (set_size(), os.dup2(written.fileno(), 1)))
        wait_for_keys(fd)
        os.write(fd, keys + b"\r")
        read_screen(fd, b"", lambda s: False)
        status = end(pid)
        written.seek(0)
        output = written.read()
    expected = PROMPT + RESULT + amount + b"\r\n"
    # The screen's own is left to the other checks.
    if judged((output, b"", status), (expected, b"", 0)):
        sys.exit(f"with a file as standard output it should write {expected!r} there and end by itself"
                 f" with status 0; it wrote {output!r} and {ending(status)}")


def set_size():
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))


def held(pid, fd, raw, expected, hurried=False):
    """The line that asks for Enter shows, with the cursor right after it, and
    the program is still running seconds later; hurried, after Enter tapped
    twice as soon as that line shows and again AGAIN_AFTER later."""
    raw = read_screen(fd, raw, lambda s: text(render(s))[-1:] == expected[-1:])
    if hurried:
        shown = time.monotonic()
        os.write(fd, b"\r")
        time.sleep(0.005)
        os.write(fd, b"\r")
        time.sleep(max(0.0, shown + AGAIN_AFTER - time.monotonic()))
        if time.monotonic() < shown + LATE:
            os.write(fd, b"\r")
    raw = read_screen(fd, raw, lambda s: False, seconds=STILL_RUNNING_AFTER)
    if os.waitpid(pid, os.WNOHANG)[0]:
        taps = (f" after Enter tapped as that line showed and {AGAIN_AFTER} s later, inside the half second"
                f" whose keys src/finestra.h's hold drops") if hurried else ""
        sys.exit(f"the program ended without waiting for Enter{taps}; the screen shows {text(render(raw))!r}")
    check_screen(raw, expected, 0, f", still running after {STILL_RUNNING_AFTER} s")
    screen = render(raw)
    if (screen.cursor.x, screen.cursor.y) != (len(expected[-1]), len(expected) - 1):
        sys.exit(f"the cursor should stand right after {expected[-1]!r}; it is at column {screen.cursor.x}"
                 f" of line {screen.cursor.y + 1}")
    return raw


def dropped(keys, amount, program):
    """A file named on the command line of a console of the program's own."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "acquisto.txt"), "wb") as typed:
            typed.write(keys + b"\n")
        pid, fd = spawn([*program, "acquisto.txt"], lambda: (set_size(), os.chdir(folder)))
        held(pid, fd, b"", [(PROMPT + RESULT + amount).decode(), *error_lines(amount), HOLD.decode()])
        os.write(fd, b"\r")
        status = end(pid)
    if status != 0:
        sys.exit(f"Enter should end the program with status 0; it ended: {ending(status)}")


# What is given, and the name that the line must show.
# The arguments, and the message that the console must show before the hold.
GIVEN = {"folder": (["acquisti"], message("file_illeggibile", nome="acquisti", ragione=message("cartella"))),
         "missing": (["nessuno.txt"], message("file_illeggibile", nome="nessuno.txt",
                                              ragione=message("non_esiste"))),
         "two": (["primo.txt", "secondo.txt"], message("di_troppo", argomento="secondo.txt"))}


def refused(given, status, program):
    """A command line that ends the program early, in a console of its own."""
    arguments, said = GIVEN[given]
    want = [*said.decode().split("\n"), HOLD.decode()]
    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "acquisti"))
        for name in ("primo.txt", "secondo.txt"):
            with open(os.path.join(folder, name), "wb") as typed:
                typed.write(b"4.5 3\n")
        pid, fd = spawn([*program, *arguments], lambda: (set_size(), os.chdir(folder)))
        raw = read_screen(fd, b"", lambda s: text(render(s))[-1:] == [HOLD.decode()])
        shown = text(render(raw))
        if shown != want:
            sys.exit(f"given {arguments}, its own console should show {want!r}; it shows {shown!r},"
                     f" {ending(end(pid, 1))}")
        held(pid, fd, raw, shown)
        os.write(fd, b"\r")
        ended = end(pid)
    if ended != status:
        sys.exit(f"Enter should end the program with status {status}; it ended: {ending(ended)}")


def main(how, keys, amount, program):
    if how == "refused":
        refused(keys.decode(), int(amount), program)
        return
    if how == "file":
        from_file(keys, amount, program)
        return
    if how == "dropped":
        dropped(keys, amount, program)
        return
    if how == "to-file":
        to_file(keys, amount, program)
        return
    expected = [(PROMPT + keys).decode(), (RESULT + amount).decode(), *error_lines(amount)]

    pid, fd = spawn(program, set_size)
    raw = read_screen(fd, b"", prompt_shown)
    if not prompt_shown(raw):
        screen = render(raw)
        sys.exit(f"before typing, the screen should show the prompt and the cursor after it;"
                 f" it shows {text(screen)!r}, cursor at {screen.cursor.x}; {ending(end(pid, 1))}")

    wait_for_keys(fd)
    # Typed ahead: Enter twice more, with the numbers, before the hold begins.
    os.write(fd, keys + (b"\r\r\r" if how == "typed-ahead" else b"\r"))
    if how == "ends":
        raw = read_screen(fd, raw, lambda s: False)
        check_screen(raw, expected, end(pid))
        return

    expected.append(HOLD.decode())
    raw = held(pid, fd, raw, expected, hurried=how == "hurried")
    if how == "many-keys":
        # More than the hold reads at once: it must read on to the Enter.
        os.write(fd, b"x" * 100)
        read_screen(fd, raw, lambda s: False, seconds=STILL_RUNNING_AFTER)
        if os.waitpid(pid, os.WNOHANG)[0]:
            sys.exit("the program ended on 100 keys typed without Enter at the line that asks for it")
    os.write(fd, b"\x03" if how == "interrupt" else b"\r")
    status = end(pid)
    if how == "interrupt" and status is None:
        sys.exit("Ctrl+C should end the program at once; it was still running, so it was killed")
    if how != "interrupt" and status != 0:
        sys.exit(f"Enter should end the program with status 0; it ended: {ending(status)}")


if __name__ == "__main__":
    split = sys.argv.index("--")
    main(sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode(), sys.argv[split + 1:])
