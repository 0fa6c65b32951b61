# SPDX-License-Identifier: MIT
"""What cassa writes for what is typed, worked out from its rules alone, so
that a fault that every build shares still shows: the byte-order marks and
UTF-16, the stream's grammar of a float and of an int, exact decimal
arithmetic rounded to the nearest float (ties to even), the single-precision
product, and the six significant digits of the default notation.

  dialogue(typed) -> (standard output, standard error, exit status)

Line ends are line feeds; the program's own are folded before comparing.
"""
import re
import sys
from fractions import Fraction

import check

# A price of a few thousand digits is still a number.
getattr(sys, "set_int_max_str_digits", lambda limit: None)(0)

# The classic locale's white space.
SPACE = re.compile(rb"[ \t\n\v\f\r]*")
# As much as the stream takes: a sign, digits with one point, and once a
# digit has been seen, an exponent's letter, its sign and digits.
MANTISSA = re.compile(rb"([+-]?)([0-9]*)(?:\.([0-9]*))?")
EXPONENT = re.compile(rb"[eE]([+-]?)([0-9]*)")
QUANTITY = re.compile(rb"([+-]?)([0-9]*)")
INT_MIN, INT_MAX = -2**31, 2**31 - 1
REPLACEMENT = "\ufffd"


def nearest_float(value):
    """value rounded to the nearest float, ties to even; None if that is past
    the largest float."""
    if value == 0:
        return Fraction(0)
    size = abs(value)
    exponent = size.numerator.bit_length() - size.denominator.bit_length()
    if size < Fraction(2) ** exponent:
        exponent -= 1
    # A float has 24 bits; below the smallest normal, its places are fixed.
    place = Fraction(2) ** (max(exponent, -126) - 23)
    rounded = round(size / place) * place
    if rounded >= 2**128:
        return None
    return rounded if value > 0 else -rounded


def utf16(data, big_endian):
    """UTF-16 as the UTF-8 the program reads it as: half a pair is the
    replacement character, and an odd last byte ends the text."""
    units = [int.from_bytes(data[i:i + 2], "big" if big_endian else "little")
             for i in range(0, len(data) - 1, 2)]
    text, i = [], 0
    while i < len(units):
        unit = units[i]
        i += 1
        if not 0xD800 <= unit < 0xE000:
            text.append(chr(unit))
        elif unit < 0xDC00 and i < len(units) and 0xDC00 <= units[i] < 0xE000:
            text.append(chr(0x10000 + ((unit - 0xD800) << 10) + units[i] - 0xDC00))
            i += 1
        else:
            # The unit in the other half's place goes with it.
            i += 1 if unit < 0xDC00 else 0
            text.append(REPLACEMENT)
    return "".join(text).encode()


def decoded(typed):
    """The bytes read as numbers, after a byte-order mark; None for a mark
    begun and not ended."""
    marks = {b"\xef\xbb\xbf": lambda rest: rest, b"\xff\xfe": lambda rest: utf16(rest, False),
             b"\xfe\xff": lambda rest: utf16(rest, True)}
    for mark, read in marks.items():
        if typed.startswith(mark):
            return read(typed[len(mark):])
    return None if typed[:1] in (b"\xef", b"\xff", b"\xfe") else typed


def price_value(sign, whole, fraction, exponent_sign, exponent):
    """The nearest float to the price, or None past the largest; exactly,
    since a price of any length is exact as a fraction."""
    digits = whole + fraction
    first = len(digits) - len(digits.lstrip(b"0"))
    if first == len(digits):
        return Fraction(0)
    power = int(exponent or b"0")
    power = -power if exponent_sign == b"-" else power
    # The first significant digit's place: the price lies below ten to it.
    place = len(whole) - first + power
    if place > 39:
        return None
    if place < -46:
        return Fraction(0)
    # Trailing zeros only scale the value; left out, they spare int() a
    # million digits, which it reads in quadratic time.
    significant = digits.rstrip(b"0")
    value = Fraction(int(significant)) * Fraction(10) ** (power - len(fraction) + len(digits) - len(significant))
    value = nearest_float(value)
    return value if value is None or sign != b"-" else -value


def read(typed):
    """(price, quantity) as read, or (None, hint) for a failed read, hint
    True for a number too large for its type."""
    text = decoded(typed)
    if text is None:
        return None, False
    at = SPACE.match(text).end()
    sign, whole, fraction = MANTISSA.match(text, at).groups()
    at = MANTISSA.match(text, at).end()
    fraction = fraction or b""
    exponent_sign, exponent = b"", b""
    if whole or fraction:
        letter = EXPONENT.match(text, at)
        if letter:
            exponent_sign, exponent = letter.groups()
            at = letter.end()
            if not exponent:
                return None, False
    else:
        return None, False
    price = price_value(sign, whole, fraction, exponent_sign, exponent)
    if price is None:
        return None, True
    at = SPACE.match(text, at).end()
    sign, digits = QUANTITY.match(text, at).groups()
    if not digits:
        return None, False
    quantity = int(digits) * (-1 if sign == b"-" else 1)
    if not INT_MIN <= quantity <= INT_MAX:
        return None, True
    return price, quantity


def amount(price, quantity):
    """The amount as the program writes it."""
    charged = quantity - 1 if quantity > 2 else quantity
    product = nearest_float(nearest_float(Fraction(charged)) * price)
    if product is None:
        return "inf" if (charged > 0) == (price > 0) else "-inf"
    # Adding +0 makes a zero with a negative factor 0.
    return "%g" % (float(product) + 0.0)


def dialogue(typed):
    price, quantity = read(typed)
    if price is None:
        errors = check.RANGE_ERROR if quantity else check.READ_ERROR
        return check.PROMPT + check.RESULT + b"nan\n", check.lines(errors, b"\n"), 0
    return check.PROMPT + check.RESULT + amount(price, quantity).encode() + b"\n", b"", 0
