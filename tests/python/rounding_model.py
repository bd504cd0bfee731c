"""A second, independent implementation of the engine's decimal rounding.

It follows the three steps of the rounding literally, one loop pass per step
and with Python's unbounded integers, so that the engine's shortcuts (strides
over many passes, closed forms, narrow integer types) can be checked against
it bit for bit.  Slow, and meant to be: every pass is spelled out.
"""

import math
import struct

TWO_52 = 1 << 52
TWO_95 = 1 << 95
TWO_96 = 1 << 96
MAX_SCALE = 28

METHODS = ("UP", "DOWN", "HALF-UP")


def bits_of(value: float) -> int:
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def float_of_bits(bits: int) -> float:
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def to_decimal(value: float) -> tuple[bool, int, int] | None:
    """The float as (negative, magnitude, scale), or None without a decimal form."""
    bits = bits_of(value)
    negative = bool(bits >> 63)
    exponent = (bits >> 52) & 0x7FF
    fraction = bits & (TWO_52 - 1)
    if exponent == 0x7FF:
        return None
    if exponent == 0 and fraction == 0:
        return negative, 0, 0
    if exponent > 0:
        m, e = fraction + TWO_52, exponent - 1075
    else:
        m, e = fraction, -1074
    k5, k10 = -e, e
    while k5 > 0:
        if m % 2 == 0:
            m //= 2
            k10 += 1
            k5 -= 1
        else:
            k5 -= 1
            if 5 * m < TWO_96:
                m *= 5
            else:
                m //= 2
                k10 += 1
    while k5 < 0:
        k5 += 1
        if m < TWO_95:
            m *= 2
            k10 -= 1
        else:
            m //= 5
    while k10 > 0:
        if 10 * m < TWO_96:
            m *= 10
            k10 -= 1
        else:
            return None
    while k10 < -MAX_SCALE:
        r = m % 10
        m //= 10
        k10 += 1
        if m == 0:
            k10 = 0
        elif r >= 5:
            m += 1
    while k10 < 0 and m >= TWO_52:
        r = m % 10
        m //= 10
        k10 += 1
        if r >= 5:
            m += 1
    while k10 < 0 and m % 10 == 0:
        m //= 10
        k10 += 1
    assert m < TWO_96 and 0 <= -k10 <= MAX_SCALE
    return negative, m, -k10


def round_decimal(decimal: tuple[bool, int, int], method: str, places: int) -> tuple[bool, int, int]:
    negative, m, s = decimal
    if s <= places:
        return decimal
    k = s - places
    q, r = divmod(m, 10**k)
    half = 5 * 10 ** (k - 1)
    if method == "UP":
        q += r > 0
    elif method == "HALF-UP":
        q += r >= half
    elif method != "DOWN":
        raise ValueError(method)
    return negative and q != 0, q, places


def round_half_away(x: float) -> float:
    """C's round(): nearest integer, halves away from zero."""
    whole = math.floor(abs(x))
    if abs(x) - whole >= 0.5:  # exact: a double's fractional part is a double
        whole += 1
    return math.copysign(float(whole), x)


def to_float(decimal: tuple[bool, int, int]) -> float:
    negative, m, s = decimal
    if s == 0:
        return float(-m if negative else m)  # int -> float rounds ties to even
    p = 10**s
    i, fr = divmod(m, p)
    f = float(fr) / float(p)
    if f == 0:
        v = float(i)
    else:
        t = float(p)
        v = round_half_away((float(i) + f) * t) / t
    return -v if negative else v


def model_round(value: float, places: int, method: str) -> float:
    """What the engine's rounding gives; a value without decimal form comes back unchanged."""
    decimal = to_decimal(value)
    if decimal is None:
        return value
    return to_float(round_decimal(decimal, method, places))
