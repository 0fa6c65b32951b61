# SPDX-License-Identifier: MIT
"""Runs the program on a pseudo-terminal and types at it as a person would.

  console.py KEYS AMOUNT -- PROGRAM...

KEYS are typed as they stand, with \\r for Enter and \\x04 for Ctrl+D. The
prompt must be on the screen before anything is typed; the terminal then
echoes the typed line, and the result line follows (after a failed read, the
amount nan and then the error lines). The exit status must be 0. Standard
error is the terminal too, so whatever the program says there is on the screen.
"""
import os
import pty
import select
import signal
import sys
import time

from check import DEADLINE, PROMPT, READ_ERROR, RESULT, ending, judged, lines


def read_screen(fd, screen, until, seconds=DEADLINE):
    """Adds what the terminal shows to screen until until(screen), the end of
    output, or seconds have passed."""
    deadline = time.monotonic() + seconds
    while not until(screen):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        try:
            chunk = os.read(fd, 1024)
        except OSError:  # Linux reports the closed far end as EIO
            chunk = b""
        if not chunk:
            break
        screen += chunk
    return screen


def end(pid, seconds=DEADLINE):
    """The exit status of pid, which is killed if it has not ended in time (then None)."""
    deadline = time.monotonic() + seconds
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            break
        time.sleep(0.01)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    return None


def spawn(program, before_exec=None):
    """The program on a new pseudo-terminal: its pid and the terminal's fd."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            if before_exec:
                before_exec()
            os.execvp(program[0], program)
        except OSError as error:
            print(f"the program could not be started: {' '.join(program)}: {error.strerror}", flush=True)
        os._exit(127)
    return pid, fd


def fail(why, expected, shown, status):
    sys.exit(f"{why}\n  expected screen {expected!r}\n     got screen {shown!r}\n     got {ending(status)}")


def main(keys, amount, program):
    # The terminal echoes Enter as a line end and Ctrl+D not at all.
    echo = keys.replace(b"\r", b"\r\n").replace(b"\x04", b"")
    expected = PROMPT + echo + RESULT + amount + b"\r\n"
    if amount == b"nan":
        expected += lines(READ_ERROR, b"\r\n")

    pid, fd = spawn(program)
    screen = read_screen(fd, b"", lambda s: len(s) >= len(PROMPT))
    if screen != PROMPT:
        fail("before anything is typed, the screen should show the prompt",
             PROMPT, read_screen(fd, screen, lambda s: False, seconds=1), end(pid, 1))

    os.write(fd, keys)
    screen = read_screen(fd, screen, lambda s: False)
    status = end(pid)
    # The screen is both streams at once.
    if judged((screen, b"", status), (expected, b"", 0)):
        fail("the screen or the ending differs", expected, screen, status)


if __name__ == "__main__":
    split = sys.argv.index("--")
    keys = sys.argv[1].encode().decode("unicode_escape").encode("latin-1")
    main(keys, sys.argv[2].encode(), sys.argv[split + 1:])
