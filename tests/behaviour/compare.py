# SPDX-License-Identifier: MIT
"""Runs the program on generated inputs and compares what it writes, byte for
byte but for line ends, with what the rules work out (model.py), and with
what a reference build writes, if one is named.

  compare.py [--count N] [REFERENCE...] -- PROGRAM...
  compare.py --table CASES     the model on every dialogue row of the table

Each input goes to each as standard input; standard output, standard error
and the exit status must be the same. The model sees a fault that every
build of the same source shares; the reference, a build that parts from
the release one on some other processor or C library. The inputs come from
a seeded generator that dwells where builds and readings could part:
amounts next to the rounding of six significant digits and to the
thresholds of the exponent form, prices next to the float's overflow, its
smallest normal and in its subnormal range, decimal strings halfway between
two floats, long strings of digits, numbers built from the grammar's every
piece, quantities at the 32-bit limits, every layout, and random bytes.
The seed is CASSA_SEED if set, else a new one; it is printed, to replay a run.
"""
import concurrent.futures
import decimal
import os
import random
import struct
import subprocess
import sys

import check
import model

FLT_MAX = 3.4028234663852886e38
FLT_MIN = 1.1754943508222875e-38


def f32(value):
    """value rounded to the nearest float."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def ulps_away(value, steps):
    """The float steps places from value (a finite, non-negative float)."""
    bits = struct.unpack("<I", struct.pack("<f", value))[0] + steps
    return struct.unpack("<f", struct.pack("<I", max(0, min(bits, 0x7F7FFFFF))))[0]


def quantity_charged(qta):
    return qta - 1 if qta > 2 else qta


def near(rng, target):
    """A float price within a few places of target."""
    try:
        price = f32(target)
    except OverflowError:
        price = FLT_MAX
    return ulps_away(abs(price), rng.randint(-3, 3)) * (1 if target >= 0 else -1)


def written(rng, price):
    """A price as text that reads back as exactly that float, in one of a few notations."""
    return rng.choice(["%.9g", "%.9e", "%.12g", "%r"]) % price


def amount_input(rng, amount):
    """Price and quantity whose product lies next to amount."""
    # Quantities past 2**24 are rounded when made a float: where that happens matters too.
    qta = rng.choice([1, 2, 3, 7, 10, 99, 1000, 65537, rng.randint(-99999, 99999) or 1,
                      rng.randint(2**24, 2**31 - 1), -rng.randint(2**24, 2**31)])
    price = near(rng, amount / quantity_charged(qta))
    return written(rng, price), str(qta)


def rounding_boundary(rng):
    """Half a unit in the sixth significant digit, where the written amount turns over."""
    digits = rng.randint(100000, 999999)
    exponent = rng.randint(-12, 12)
    return amount_input(rng, rng.choice([1, -1]) * (digits + 0.5) * 10.0 ** (exponent - 5))


def exponent_threshold(rng):
    """Where the exponent form starts: below a ten-thousandth, from a million."""
    edge = rng.choice([1e-4, 9.999995e-5, 1e6, 999999.5, 999999.0, 1e-5])
    return amount_input(rng, rng.choice([1, -1]) * edge)


def float_limits(rng):
    """Prices next to overflow, to the smallest normal and inside the subnormal range."""
    kind = rng.randrange(4)
    if kind == 0:
        price = written(rng, ulps_away(FLT_MAX, -rng.randint(0, 5)))
        price = rng.choice([price, "3.40282357e38", "3.4028236e38", "3.5e38", "1e39"])
    elif kind == 1:
        price = written(rng, ulps_away(FLT_MIN, rng.randint(-5, 5)))
    elif kind == 2:
        price = written(rng, struct.unpack("<f", struct.pack("<I", rng.randint(1, 0x7FFFFF)))[0])
    else:
        price = rng.choice(["1e-45", "7e-46", "7.006492321624085e-46", "7.1e-46", "1e-46", "1e-50"])
    return rng.choice(["", "-"]) + price, str(rng.choice([1, 2, 3, 10, -3]))


def halfway(rng):
    """The exact decimal halfway between two neighbouring floats."""
    low = struct.unpack("<f", struct.pack("<I", rng.randint(1, 0x7F7FFFFE)))[0]
    middle = (decimal.Decimal(low) + decimal.Decimal(ulps_away(low, 1))) / 2
    text = format(middle, "f") if abs(middle.adjusted()) < 40 else format(middle, "e")
    if rng.random() < 0.3:
        # Zeros past any digits a reading keeps, and perhaps the one digit
        # that takes the tie away.
        mantissa, e, exponent = text.partition("e")
        text = mantissa + "0" * rng.randint(50, 300) + rng.choice(["", "1"]) + e + exponent
    return text, str(rng.choice([1, 2, 3]))


def long_digits(rng):
    """Many digits, with leading zeros, a point anywhere and perhaps an exponent."""
    digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(20, 400)))
    digits = "0" * rng.randint(0, 50) + digits
    point = rng.randint(0, len(digits))
    price = digits[:point] + rng.choice([".", ""]) + digits[point:]
    if rng.random() < 0.5:
        price += "e" + str(rng.randint(-400, 40))
    qta = "0" * rng.randint(0, 30) + str(rng.randint(0, 99))
    return price, qta


def quantity_limits(rng):
    """Quantities at and past the ends of a 32-bit signed integer."""
    qta = rng.choice([2**31 - 1, -2**31, 2**31, -2**31 - 1, 2**32]) + rng.randint(-3, 3)
    return written(rng, f32(rng.choice([1, 0.5, 0.1, 3, -2.5, 1e-9, 1e30]))), str(qta)


def grammar(rng):
    """A number from the grammar's pieces, each there or not: signs, leading
    zeros on either side of the point, a capital exponent, one of many
    digits, and what may or may not continue a number after it."""
    def some(text, most):
        return text * rng.choice([0, 0, 1, 2, rng.randint(0, most)])
    mantissa = (rng.choice(["", "+", "-"]) + some("0", 60) + some(rng.choice("123456789"), 3)
                + rng.choice(["", ".", "." + some("0", 60) + str(rng.randint(0, 10**rng.randint(0, 12)))]))
    exponent = ""
    if rng.random() < 0.6:
        exponent = (rng.choice("eE") + rng.choice(["", "+", "-"]) + some("0", 20)
                    + rng.choice(["", str(rng.randint(0, 50)), str(rng.randint(0, 10**rng.randint(1, 30)))]))
    tail = rng.choice(["", "", ".5", "e1", "E", "+1", "-", "0"])
    qta = (rng.choice(["", "+", "-"]) + some("0", 40)
           + rng.choice([str(rng.randint(0, 99)), str(rng.randint(0, 10**rng.randint(9, 25))), ""]))
    return mantissa + exponent + tail, qta + rng.choice(["", "", "+1", "-1", ".5", "e2"])


GENERATORS = [rounding_boundary, exponent_threshold, float_limits, halfway, long_digits, grammar, quantity_limits]


def layout(rng, price, qta):
    """price and qta in any of the ways they may be typed."""
    blanks = ["", " ", "\n", "\r\n", "\t", "  \n\t ", "\n\n"]
    between = [" ", "\n", "\r\n", "\t", "   ", " \n ", "\v", "\f"]
    after = ["", "\n", "\r\n", " pezzi\n", ".7\n", "e5\n", " 3 4\n", "\x1a"]
    if rng.random() < 0.1:
        price = rng.choice(["+", ""]) + price.lstrip("+")
    if rng.random() < 0.1:
        qta = rng.choice(["+", "-"]) + qta.lstrip("+-")
    return (rng.choice(blanks) + price + rng.choice(between) + qta + rng.choice(after)).encode()


def random_bytes(rng):
    alphabet = b"0123456789+-.eE \t\r\n,x" + bytes(range(256))
    return bytes(rng.choice(alphabet) for _ in range(rng.randint(0, 24)))


def inputs(seed, count):
    rng = random.Random(seed)
    for _ in range(count):
        if rng.random() < 0.1:
            yield random_bytes(rng)
        else:
            yield layout(rng, *rng.choice(GENERATORS)(rng))


# A run takes milliseconds, but with every processor busy Wine stalls one
# now and then for a minute or more. A run that stalls is run again, alone,
# with longer to finish: a stall is the machine's, not a difference in bytes,
# unless the input stalls every time.
# CASSA_DEADLINE and CASSA_ALONE_DEADLINE set others, for the tests of this script.
DEADLINE = float(os.environ.get("CASSA_DEADLINE") or 60 * check.TIME_SCALE)
ALONE_DEADLINE = float(os.environ.get("CASSA_ALONE_DEADLINE") or 300 * check.TIME_SCALE)
ALONE_TRIES = 2


def outcome(program, typed, deadline=DEADLINE):
    """What a run writes, line ends folded, and how it ends; None if it stalled."""
    try:
        done = subprocess.run(program, input=typed, capture_output=True, timeout=deadline)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.replace(b"\r\n", b"\n"), done.stderr.replace(b"\r\n", b"\n"), done.returncode


def rerun_stalled(program, typed, results):
    """Runs each input that stalled again, alone; the inputs that stalled every time."""
    stalled = [i for i, result in enumerate(results) if result is None]
    for i in stalled:
        for _ in range(ALONE_TRIES):
            results[i] = outcome(program, typed[i], ALONE_DEADLINE)
            if results[i] is not None:
                break
        ending = "ended" if results[i] is not None else f"stalled {ALONE_TRIES} times more, {ALONE_DEADLINE:g} s each"
        print(f"stalled past {DEADLINE:g} s beside the others, so run again alone:"
              f" {' '.join(program)} on {typed[i]!r}: {ending}")
    return [i for i in stalled if results[i] is None]


def table(path):
    """The model on every dialogue row of the table: a model that worked out
    anything else would judge every generated input by it."""
    differ = [(case, check.expected(case, b"\n")) for case in check.read_table(path).values()
              if check.is_dialogue(case) and model.dialogue(case.typed) != check.expected(case, b"\n")]
    for case, want in differ:
        print(f"{case.where}: the model works out otherwise than the table for {case.typed!r}\n"
              f"  the table: {want!r}\n  the model: {model.dialogue(case.typed)!r}")
    print(f"{path}: the model works out {len(differ)} dialogue rows otherwise than the table")
    if differ:
        sys.exit(1)


def main(args):
    if args[0] == "--table":
        table(args[1])
        return
    count = 10000
    if args[0] == "--count":
        count, args = int(args[1]), args[2:]
    split = args.index("--")
    reference, program = args[:split], args[split + 1:]
    if reference and not os.path.exists(reference[0]):
        sys.exit(f"{reference[0]} not found: build the release program first"
                 " (cmake --workflow --preset release, or make test)")
    seed = int(os.environ.get("CASSA_SEED") or random.SystemRandom().randrange(2**32))
    typed = list(inputs(seed, count))

    judges = {"the model": [model.dialogue(t) for t in typed]}
    with concurrent.futures.ThreadPoolExecutor(max_workers=check.workers()) as pool:
        if reference:
            judges[" ".join(reference)] = list(pool.map(lambda t: outcome(reference, t), typed))
        got = list(pool.map(lambda t: outcome(program, t), typed))
    hung = rerun_stalled(program, typed, got)
    if reference:
        hung += rerun_stalled(reference, typed, judges[" ".join(reference)])

    differ = [i for i in range(count) if got[i] is not None and
              any(want[i] is not None and check.judged(got[i], want[i]) for want in judges.values())]
    print(f"seed {seed}: {count} inputs, {len(differ)} written differently, {len(hung)} that never ended"
          f" (judged by {' and '.join(judges)})")
    for i in differ[:10]:
        print(f"\ninput {typed[i]!r}")
        for judge, want in judges.items():
            print(f"  {judge}: {want[i]!r}")
        print(f"  {' '.join(program)}: {got[i]!r}")
    if any(want[i] is not None and check.amount_differs(got[i], want[i]) for i in differ for want in judges.values()):
        print(f"\n{check.rule_lives().strip()}")
    for i in hung:
        print(f"\ninput {typed[i]!r} never ended")
    if differ or hung:
        # The inputs follow from the seed; which runs stall does not.
        sys.exit(f"replay with CASSA_SEED={seed}")


if __name__ == "__main__":
    main(sys.argv[1:])
