# SPDX-License-Identifier: MIT
"""Measures what one run of cassa costs, against the floor of any process and against awk.

  bench.py [--quick] CASSA

- instructions per run: valgrind's callgrind, which counts instead of timing,
  so the figure repeats whatever else the machine is doing;
- wall time per run: the programs run in turn, round after round, and the
  median of each is taken, so a busy moment hits all of them alike;
- peak memory: the maximum resident set size the kernel reports for the
  process (the figure /usr/bin/time -v prints);
- scale: long inputs (megabytes of blanks or of zeros before "4.5 3", a price
  of as many digits, a quantity of many zeros), each against tr -d ' ' over
  the same bytes, since reading them is the least any program can do, and
  its peak memory against that of one plain run: a number of any length is
  read in constant memory.
Every program runs with the same few environment variables, printed with the
figures: a static program's start-up walks the environment, so a larger one
would cost every program more, and the ratios would depend on who measures.
Nothing is asserted: the figures are printed with the targets beside them.
"""
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

EMPTY = "empty static C program"
AWK_NAME = "awk one-liner"
AWK = ["awk", "{q=$2>2?$2-1:$2; print q*$1}"]
INPUT = b"4.5 3\n"
ENVIRONMENT = {"PATH": "/usr/bin:/bin", "LC_ALL": "C"}


def run_under(tool, program, stdin):
    """What tool, put in front of program, writes on standard error."""
    with open(stdin, "rb") as source:
        return subprocess.run([*tool, *program], stdin=source, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True, env=ENVIRONMENT).stderr


def instructions(program, stdin):
    report = run_under(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"], program, stdin)
    return int(re.search(rb"Collected : (\d+)", report).group(1))


def peak_memory(program, stdin):
    """Peak resident memory of one run, in KiB, as GNU time measures it."""
    return int(run_under(["/usr/bin/time", "-f", "%M"], program, stdin).split()[-1])


def wall_time(program, stdin):
    """Seconds that one run takes, from spawn to reaped."""
    with open(stdin, "rb") as source, open(os.devnull, "wb") as sink:
        actions = [(os.POSIX_SPAWN_DUP2, source.fileno(), 0), (os.POSIX_SPAWN_DUP2, sink.fileno(), 1)]
        started = time.perf_counter()
        pid = os.posix_spawn(program[0], program, ENVIRONMENT, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def measure(programs, stdin, rounds):
    """Median wall time, run in turn round after round, and peak memory of each program."""
    times = {name: [] for name in programs}
    for _ in range(rounds):
        for name, program in programs.items():
            times[name].append(wall_time(program, stdin))
    peaks = {name: peak_memory(program, stdin) for name, program in programs.items()}
    return {name: statistics.median(t) for name, t in times.items()}, peaks


def main(args):
    quick = "--quick" in args
    cassa = [str(pathlib.Path(args[-1]).resolve())]
    rounds, megabytes, big_rounds = (100, 10, 3) if quick else (2000, 100, 7)

    with tempfile.TemporaryDirectory(prefix="cassa-bench-") as folder:
        work = pathlib.Path(folder)
        empty = work / "empty"
        subprocess.run(["cc", "-O2", "-static", "-o", empty, pathlib.Path(__file__).with_name("empty.c")],
                       check=True)
        small = work / "small"
        small.write_bytes(INPUT)
        long_inputs = {
            f"{megabytes} MB of blanks before {INPUT.decode().strip()!r}": (b"", b" ", megabytes, INPUT),
            f"{megabytes} MB of zeros before {INPUT.decode().strip()!r}": (b"", b"0", megabytes, INPUT),
            f"a price of {megabytes} MB of digits, 4.555...": (b"4.", b"5", megabytes, b" 3\n"),
            f"a quantity of {megabytes // 10} MB of zeros, then 3": (b"4.5 ", b"0", megabytes // 10, b"3\n"),
        }
        for number, (name, (head, repeated, size, tail)) in enumerate(long_inputs.items()):
            path = work / f"long{number}"
            with open(path, "wb") as out:
                out.write(head)
                block = repeated * (1 << 20)
                for _ in range(size):
                    out.write(block)
                out.write(tail)
            long_inputs[name] = path

        # Beside the empty program: where a program lies changes how long
        # it takes to start (a tenth of a millisecond between two folders of
        # one disk, here), which is no figure of cassa's.
        shutil.copy(cassa[0], work / "cassa")
        cassa = [str(work / "cassa")]
        programs = {EMPTY: [str(empty)], "cassa": cassa, AWK_NAME: [shutil.which(AWK[0]), *AWK[1:]]}
        counts = {name: instructions(program, small) for name, program in programs.items()}
        times, peaks = measure(programs, small, rounds)
        tr = [shutil.which("tr"), "-d", " "]
        scale = {name: measure({"tr": tr, "cassa": cassa}, path, big_rounds) for name, path in long_inputs.items()}

    def row(name, *cells):
        print(f"{name:24}" + "".join(f"{cell:>14}" for cell in cells))

    def ratio(a, b):
        return f"{a / b:.2f}x"

    print("environment of every program: " + " ".join(f"{name}={value}" for name, value in ENVIRONMENT.items()))
    print(f"One run, {INPUT.decode().strip()!r} typed ({rounds} rounds of runs in turn)")
    row("", "instructions", "wall time", "peak memory")
    for name in programs:
        row(name, f"{counts[name]:,}", f"{times[name] * 1e3:.3f} ms", f"{peaks[name] / 1024:.1f} MB")
    row("cassa - empty", f"{counts['cassa'] - counts[EMPTY]:+,}")
    row("cassa / empty", ratio(counts["cassa"], counts[EMPTY]), ratio(times["cassa"], times[EMPTY]))
    row("cassa / awk", ratio(counts["cassa"], counts[AWK_NAME]), ratio(times["cassa"], times[AWK_NAME]))
    print("targets: cassa - empty at most +60,000 instructions; cassa / empty at most 1.5x wall time;"
          " cassa / awk at most 0.65x wall time; peak memory at most 2 MB")
    print()
    for name, (big_times, big_peaks) in scale.items():
        print()
        print(f"{name} ({big_rounds} rounds of runs in turn)")
        row("", "", "wall time", "peak memory")
        row("tr -d ' '", "", f"{big_times['tr'] * 1e3:.1f} ms", f"{big_peaks['tr'] / 1024:.1f} MB")
        row("cassa", "", f"{big_times['cassa'] * 1e3:.1f} ms", f"{big_peaks['cassa'] / 1024:.1f} MB")
        row("cassa / tr", "", ratio(big_times["cassa"], big_times["tr"]),
            f"{big_peaks['cassa'] - peaks['cassa']:+} KB")
    print("targets: cassa / tr at most 1.5x wall time for blanks, 4x for the digits of a number;"
          " peak memory at most 1024 KB over the one-run figure")


if __name__ == "__main__":
    main(sys.argv[1:])
