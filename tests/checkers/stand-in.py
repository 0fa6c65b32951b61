# SPDX-License-Identifier: MIT
"""A stand-in for cassa that is wrong in one way, for the tests of the test
scripts: it runs the real program and changes what it does.

  stand-in.py FAULT STATE -- PROGRAM [ARGUMENT...]

FAULT is one of
  amount       the amount written with one digit more; at a terminal, the
               program's output passed on as it comes, so that the prompt
               shows before the read as the program's own does
  redirected   the same, only when standard input is a file
  prompt       the prompt without its blank
  stderr       a line more on standard error
  status       exit status 3 instead of the program's; at a terminal, the
               program's streams as they come
  hang         never ends
  byte         one byte of standard output changed, on every input
  capitals     a capital E read as no exponent, a fault that every build of
               one source would share
  stall-once   the first run of all stalls for 4 s, then does as the program
  stall-then-differ
               the first run of all stalls for good, and its input, run
               again, gives other bytes
  help-slash   /? writes the usage without its last line
  help-line    every help option writes the usage without the line of --
  help-wide    the usage's line of -- runs on to 80 columns
  dashdash     -- followed by what looks like an option is left out, so
               that it is one again
  dash         - read as the name of a file, not as standard input
  folder       a folder named on the command line read as standard input,
               as if nothing checked for one
  late-prompt  the prompt only once a line is typed: the line read first,
               then the program run on it
  message      the first line of standard error without its last character
  unnamed      the arguments left out of standard error
  none         nothing: the program itself, its streams as they come
STATE is a folder that the runs share, to know which run is the first.
"""
import os
import stat
import subprocess
import sys
import tempfile
import time


def first_run(state, typed):
    """Whether this is the first run of all; the first one leaves its input.
    The mark is written whole before it is linked into place: a run killed
    by a deadline as it wrote, on a busy machine, left an empty one, which
    no input then matched."""
    descriptor, path = tempfile.mkstemp(dir=state)
    with os.fdopen(descriptor, "wb") as mark:
        mark.write(typed)
    try:
        os.link(path, os.path.join(state, "first"))
        return True
    except FileExistsError:
        return False
    finally:
        os.unlink(path)


def amount_passed_on(program, arguments):
    """Runs the program, its standard output passed on as it comes, with the
    amount written with one digit more; the exit status is the program's. An
    = that ends a chunk waits for the next, which may begin with the blank."""
    child = subprocess.Popen([program, *arguments], stdout=subprocess.PIPE)
    held, changed = b"", False
    while chunk := os.read(child.stdout.fileno(), 1024):
        held += chunk
        if not changed and b"= " in held:
            held, changed = held.replace(b"= ", b"= 1", 1), True
        keep = 1 if not changed and held.endswith(b"=") else 0
        os.write(1, held[:len(held) - keep])
        held = held[len(held) - keep:]
    os.write(1, held)
    return child.wait()


def main(fault, state, program, arguments):
    if fault == "none":
        os.execv(program, [program, *arguments])
    if fault == "amount" and os.isatty(0):
        sys.exit(amount_passed_on(program, arguments))
    if fault == "status" and os.isatty(0):
        subprocess.run([program, *arguments])
        sys.exit(3)
    if fault == "redirected" and stat.S_ISREG(os.fstat(0).st_mode):
        fault = "amount"
    folders = [argument for argument in arguments if os.path.isdir(argument)]
    if fault == "folder" and folders:
        arguments.remove(folders[0])
        streams = {"stdin": os.open(folders[0], os.O_RDONLY)}
    else:
        # A terminal ends no input until Ctrl+D, so only a line of it.
        typed = sys.stdin.buffer.readline() if fault == "late-prompt" else sys.stdin.buffer.read()
        streams = {"input": typed}
    if fault == "capitals":
        streams["input"] = typed.replace(b"E", b"x")
    if fault == "dashdash" and arguments[:1] == ["--"] and arguments[1:2] and arguments[1].startswith("-"):
        arguments = arguments[1:]
    if fault == "dash":
        arguments = [os.path.join(".", argument) if argument == "-" else argument for argument in arguments]
    if fault == "hang" or (fault == "stall-then-differ" and first_run(state, typed)):
        time.sleep(600)
    if fault == "stall-once" and first_run(state, typed):
        time.sleep(4)
    done = subprocess.run([program, *arguments], capture_output=True, **streams)
    stdout, stderr, status = done.stdout, done.stderr, done.returncode
    if fault == "amount":
        stdout = stdout.replace(b"= ", b"= 1", 1)
    elif fault == "prompt":
        stdout = stdout.replace(b"': ", b"':", 1)
    elif fault == "stderr":
        stderr += b"cassa: one line more\n"
    elif fault == "status":
        status = 3
    elif fault == "help-slash" and arguments == ["/?"]:
        stdout = b"".join(stdout.splitlines(keepends=True)[:-1])
    elif fault == "help-line":
        stdout = b"".join(line for line in stdout.splitlines(keepends=True) if not line.startswith(b"  -- "))
    elif fault == "help-wide":
        stdout = b"".join(line.rstrip(b"\r\n").ljust(80, b".") + b"\n" if line.startswith(b"  -- ") else line
                          for line in stdout.splitlines(keepends=True))
    elif fault == "message" and stderr.find(b"\n") > 0:
        end = stderr.find(b"\n")
        stderr = stderr[:end - 1] + stderr[end:]
    elif fault == "unnamed":
        for argument in arguments:
            stderr = stderr.replace(argument.encode(), b"")
    elif fault == "byte" or (fault == "stall-then-differ" and
                             open(os.path.join(state, "first"), "rb").read() == typed):
        stdout = stdout.replace(b"Importo", b"importo", 1)
    sys.stdout.buffer.write(stdout)
    sys.stderr.buffer.write(stderr)
    sys.exit(status)


if __name__ == "__main__":
    split = sys.argv.index("--")
    main(sys.argv[1], sys.argv[2], sys.argv[split + 1], sys.argv[split + 2:])
