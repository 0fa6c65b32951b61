# SPDX-License-Identifier: MIT
"""The test scripts tried on what they must reject: check.py, compare.py and
command.py against stand-ins for cassa that are wrong in one way each
(stand-in.py), and check.py on a table and texts that are wrong. A script
that passed one of these would pass a program with that fault. The program
itself, and a run that stalls once, must pass, to show that they are not
simply always false.

  scripts-test.py PROGRAM
"""
import concurrent.futures
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).parent
PYTHON = [sys.executable, "-B"]
CHECK = [*PYTHON, str(HERE / "check.py")]
COMPARE = [*PYTHON, str(HERE / "compare.py")]
COMMAND = [*PYTHON, str(HERE / "command.py")]
CASES = str(HERE / "cases.txt")
GOOD = "free unit: two units are all charged"
FAILED_READ = "failed read: a comma as decimal separator"
# Short deadlines, so that a hang or a stall shows in seconds.
QUICK = {"CASSA_DEADLINE": "2", "CASSA_ALONE_DEADLINE": "5"}


def main(program):
    work = pathlib.Path(tempfile.mkdtemp(prefix="cassa-scripts-test-"))
    runs = 0

    def stand_in(fault):
        """A fresh stand-in, with a state folder of its own."""
        nonlocal runs
        runs += 1
        state = work / f"state{runs}"
        state.mkdir()
        return [*PYTHON, str(HERE / "stand-in.py"), fault, str(state), "--", program]

    def text(name, content):
        path = work / name
        path.write_text(content, encoding="utf-8")
        return str(path)

    bad_table = text("bad.txt", "free unit | two units are all charged | 10 2\\n | 20\nfree unit | three | 10 3\\n\n")
    messages = subprocess.run([*CHECK, "--messages"], capture_output=True, text=True, check=True).stdout
    all_quoted = text("all.txt", messages)
    wrapped = text("wrapped.txt", messages.replace("impossibile leggere", "impossibile\n  leggere"))
    no_blank = text("no-blank.txt", messages.replace("quantita': \n", "quantita':\n"))
    changed = text("changed.txt", messages.replace("Premere Invio", "Premi Invio"))
    one_case = text("one-case.txt", "free unit | two units are all charged | 10 2\\n | 20\n")

    def command_py(what, fault):
        return [*COMMAND, *what, "lf", "--", *stand_in(fault)]

    # name, command, extra environment, whether it must pass, what its output must say
    cases = [
        ("check.py passes the program itself", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("none")], {}, True, ""),
        ("check.py fails a wrong amount", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("amount")], {}, False,
         "expected standard output b\"Prezzo e quantita': Importo da pagare = 20\\n\""),
        ("check.py fails a prompt without its blank", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("prompt")], {},
         False, "got standard output b\"Prezzo e quantita':Importo"),
        ("check.py fails a line more on standard error", [*CHECK, CASES, FAILED_READ, "lf", "--",
                                                           *stand_in("stderr")], {}, False, "cassa: one line more"),
        ("check.py fails another exit status", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("status")], {}, False,
         "got exit status 3"),
        ("check.py fails a program that never ends", [*CHECK, CASES, GOOD, "lf", "--", *stand_in("hang")], QUICK,
         False, "the program did not end"),
        ("check.py fails a table with a line it cannot read", [*CHECK, "--list", bad_table], {}, False,
         "bad.txt:2: a case has four fields"),
        ("check.py fails a case of a table with a line it cannot read",
         [*CHECK, bad_table, GOOD, "lf", "--", program], {}, False, "bad.txt:2: a case has four fields"),
        ("check.py --quotes passes a text that quotes every message", [*CHECK, "--quotes", "all", all_quoted],
         {}, True, ""),
        ("check.py --quotes passes a message broken across lines", [*CHECK, "--quotes", "all", wrapped], {},
         True, ""),
        ("check.py --quotes fails a changed message, naming the file", [*CHECK, "--quotes", "all", changed], {},
         False, "changed.txt does not quote 'Premere Invio per chiudere la finestra.'"),
        ("check.py --quotes fails a prompt whose blank is a line end", [*CHECK, "--quotes", "all", no_blank], {},
         False, "no-blank.txt does not quote \"Prezzo e quantita': \""),
        ("compare.py passes the program itself", [*COMPARE, "--count", "30", program, "--", *stand_in("none")],
         QUICK, True, "30 inputs, 0 written differently, 0 that never ended"),
        ("compare.py fails a byte that differs", [*COMPARE, "--count", "30", program, "--", *stand_in("byte")],
         QUICK, False, "30 inputs, 30 written differently"),
        ("compare.py passes a run that stalls once, then agrees",
         [*COMPARE, "--count", "30", program, "--", *stand_in("stall-once")], QUICK, True,
         "0 written differently, 0 that never ended"),
        ("compare.py fails a run that stalls, then differs",
         [*COMPARE, "--count", "30", program, "--", *stand_in("stall-then-differ")], QUICK, False,
         "30 inputs, 1 written differently, 0 that never ended"),
        ("compare.py fails a run that never ends", [*COMPARE, "--count", "1", program, "--", *stand_in("hang")],
         QUICK, False, "1 inputs, 0 written differently, 1 that never ended"),
        *[(f"command.py {what[0]} passes the program itself", command_py(what, "none"), {}, True, "")
          for what in (["help"], ["dashdash"], ["missing"], ["table", one_case])],
        ("command.py fails a usage that differs for /?", command_py(["help"], "help-slash"), {}, False,
         "cassa /? should write the whole usage"),
        ("command.py fails a usage without its line of --", command_py(["help"], "help-line"), {}, False,
         "cassa --help should write the whole usage"),
        ("command.py fails --version and --help taken as options after --", command_py(["dashdash"], "dashdash"),
         {}, False, "cassa -- --version should read the file --version"),
        ("command.py fails a file that is not named", command_py(["missing"], "unnamed"), {}, False,
         "standard error one line with [b'nessuno.txt', b'non esiste']"),
        ("command.py fails a wrong amount from a file as from standard input",
         command_py(["table", one_case], "amount"), {}, False,
         "free unit: two units are all charged: cassa acquisto wrote or ended otherwise than the table"),
        ("command.py fails a wrong amount from a file as standard input",
         command_py(["table", one_case], "redirected"), {}, False,
         "free unit: two units are all charged: cassa < acquisto wrote or ended otherwise than the table"),
    ]

    def run(case):
        command, environment = case[1], case[2]
        try:
            done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120,
                                  env={**os.environ, **environment})
            return done.stdout + done.stderr, done.returncode
        except subprocess.TimeoutExpired as late:
            return f"{late.stdout or ''}{late.stderr or ''}", "none: killed after 120 s"

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(cases)) as pool:
        results = list(pool.map(run, cases))
    for (name, _, _, must_pass, says), (output, status) in zip(cases, results):
        if (status == 0) == must_pass and says in output:
            passed += 1
            print(f"ok: {name}")
        else:
            failed += 1
            expected = "to pass" if must_pass else "to fail"
            print(f"FAIL: {name}\n    expected it {expected}, saying {says!r}\n    got exit status {status}"
                  f" and output:\n" + "".join(f"    {line}\n" for line in output.splitlines()[-30:]))
    shutil.rmtree(work)
    print(f"scripts-test: {passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main(sys.argv[1])
