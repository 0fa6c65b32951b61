"""Runs the program on a pseudo-terminal and types at it as a person would.

  console.py -- PROGRAM...

The prompt must be on the screen before anything is typed; the terminal then
echoes the typed line and the result follows on the next line.
"""
import os
import pty
import select
import sys

PROMPT = b"Prezzo e quantita': "
TYPED = b"4.5 3\r"  # what the Enter key sends
SCREEN = PROMPT + b"4.5 3\r\n" + b"Importo da pagare = 9\r\n"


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


def main(program):
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(program[0], program)

    screen = read_screen(fd, b"", lambda s: len(s) >= len(PROMPT))
    if screen != PROMPT:
        sys.exit(f"before typing, the screen should show the prompt; it shows {screen!r}")

    os.write(fd, TYPED)
    screen = read_screen(fd, screen, lambda s: False)
    _, status = os.waitpid(pid, 0)

    if screen != SCREEN:
        sys.exit(f"screen:\n  expected {SCREEN!r}\n       got {screen!r}")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"exit status {os.waitstatus_to_exitcode(status)}, expected 0")


if __name__ == "__main__":
    main(sys.argv[sys.argv.index("--") + 1:])
