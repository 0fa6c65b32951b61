# SPDX-License-Identifier: MIT
"""Runs the program on the console of an 80x25 terminal and reads the screen
through a terminal emulator, as a person sees it.

  screen.py KEYS AMOUNT -- PROGRAM...

Meant for Wine's console, which redraws with escape sequences: before anything
is typed, the first line must show the prompt with the cursor just after its
blank; after KEYS and Enter, the screen must show the typed line, the result
line and, after a failed read, the two error lines, each on a line of its own
and nothing else. Needs pyte (Debian: python3-pyte).
"""
import fcntl
import os
import struct
import sys
import termios
import time

import pyte

from check import PROMPT, READ_ERROR, RESULT, ending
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


def main(keys, amount, program):
    expected = [(PROMPT + keys).decode(), (RESULT + amount).decode()]
    if amount == b"nan":
        expected += [line.decode() for line in READ_ERROR]

    pid, fd = spawn(program, lambda: fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0)))
    raw = read_screen(fd, b"", prompt_shown)
    if not prompt_shown(raw):
        screen = render(raw)
        sys.exit(f"before typing, the screen should show the prompt and the cursor after it;"
                 f" it shows {text(screen)!r}, cursor at {screen.cursor.x}; {ending(end(pid, 1))}")

    wait_for_keys(fd)
    os.write(fd, keys + b"\r")
    raw = read_screen(fd, raw, lambda s: False)
    status = end(pid)

    shown = text(render(raw))
    if shown != expected or status != 0:
        sys.exit(f"the screen or the ending differs:\n  expected {expected!r}, exit status 0"
                 f"\n     shows {shown!r}, {ending(status)}")


if __name__ == "__main__":
    split = sys.argv.index("--")
    main(sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[split + 1:])
