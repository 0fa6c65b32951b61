# SPDX-License-Identifier: MIT
"""Runs the program on a pseudo-terminal and types at it as a person would.

  console.py KEYS AMOUNT -- PROGRAM...

KEYS are typed as they stand, with \\r for Enter and \\x04 for Ctrl+D. The
prompt must be on the screen before anything is typed; the terminal then
echoes the typed line, and the result line follows (after a failed read, the
amount nan and then the error lines). The exit status must be 0.
"""
import os
import pty
import select
import sys

from check import PROMPT, READ_ERROR, RESULT, lines


def read_screen(fd, screen, until, seconds=20):
    """Adds what the terminal shows to screen until until(screen) or end of output."""
    while not until(screen):
        ready, _, _ = select.select([fd], [], [], seconds)
        if not ready:
            sys.exit(f"nothing more on the screen after {seconds} s; it shows {screen!r}")
        try:
            chunk = os.read(fd, 1024)
        except OSError:  # Linux reports the closed far end as EIO
            chunk = b""
        if not chunk:
            break
        screen += chunk
    return screen


def main(keys, amount, program):
    # The terminal echoes Enter as a line end and Ctrl+D not at all.
    echo = keys.replace(b"\r", b"\r\n").replace(b"\x04", b"")
    expected = PROMPT + echo + RESULT + amount + b"\r\n"
    if amount == b"nan":
        expected += lines(READ_ERROR, b"\r\n")

    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(program[0], program)

    screen = read_screen(fd, b"", lambda s: len(s) >= len(PROMPT))
    if screen != PROMPT:
        sys.exit(f"before typing, the screen should show the prompt; it shows {screen!r}")

    os.write(fd, keys)
    screen = read_screen(fd, screen, lambda s: False)
    _, status = os.waitpid(pid, 0)

    if screen != expected:
        sys.exit(f"screen:\n  expected {expected!r}\n       got {screen!r}")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"exit status {os.waitstatus_to_exitcode(status)}, expected 0")


if __name__ == "__main__":
    split = sys.argv.index("--")
    keys = sys.argv[1].encode().decode("unicode_escape").encode("latin-1")
    main(keys, sys.argv[2].encode(), sys.argv[split + 1:])
