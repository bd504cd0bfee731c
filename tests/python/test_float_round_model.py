"""float_round against an independent model of the decimal rounding, bit for bit.

The model (rounding_model.py) follows every pass of the rounding literally;
the engine takes shortcuts over many passes at once. Each family below draws
floats where a shortcut could go wrong. SOLVANE_MODEL_CASES raises the number
of floats per family for a long run (the default keeps the suite fast).
"""

import math
import os
import random
import struct

import pytest

from rounding_model import METHODS, float_of_bits, round_decimal, to_decimal, to_float
from solvane._lowlevel import float_round
from test_float_round import WORKED

CASES_PER_FAMILY = int(os.environ.get("SOLVANE_MODEL_CASES", "4000"))
MAX_PLACES = 255


def bits(value: float) -> bytes:
    return struct.pack("<d", value)


def signed(rng: random.Random, value: float) -> float:
    return -value if rng.getrandbits(1) else value


def neighbour(rng: random.Random, value: float, spread: int) -> float:
    """A float at most `spread` steps away from `value`, either side."""
    return float_of_bits(struct.unpack("<Q", bits(value))[0] + rng.randint(-spread, spread))


def uniform_bits(rng):
    return float_of_bits(rng.getrandbits(64))


def uniform_within_range(rng):
    # Every exponent where a decimal form exists, evenly: uniform bits put
    # nearly all floats far outside it.
    return signed(rng, math.ldexp(1.0 + rng.random(), rng.randint(-110, 97)))


def subnormal(rng):
    return signed(rng, float_of_bits(rng.randrange(1, 1 << 52)))


def near_powers_of_two(rng):
    # Where the magnitude's bit width, the float's precision or the decimal
    # range changes: 2^52 and 2^53 (whole floats), 2^96 (end of the decimals),
    # 2^-94 (tiny floats vanish), and the powers between.
    exponent = rng.choice([-94, -93, -40, -1, 0, 50, 51, 52, 53, 95, 96, rng.randint(-100, 96)])
    return signed(rng, neighbour(rng, math.ldexp(1.0, exponent), 64))


def near_vanishing(rng):
    # Around the largest float that still becomes one unit at 28 places.
    return signed(rng, neighbour(rng, 9.444444444444445e-29, 1 << 40))


def cents(rng):
    return signed(rng, rng.randrange(10**rng.randint(1, 9)) / 100)


def short_decimals(rng):
    return signed(rng, rng.randrange(10**rng.randint(1, 15)) / 10 ** rng.randint(0, 20))


def priced_products(rng):
    # Prices times a tax rate or discount carry binary noise in their last bits.
    factor = rng.choice([1.19, 1.07, 0.85, 0.9, 1 / 3, 2 / 3, 1.0 / 7])
    return signed(rng, rng.randrange(1, 10**8) / 100 * factor)


def long_decimals(rng):
    # Seventeen to twenty-five significant digits whose tail sits at or near a
    # rounding threshold of the sixteen-digit decimal (x.4444, x.5, x.4999).
    tail = rng.choice(["4", "44444444", "44445", "5", "5000000001", "4999999999", "55555", ""])
    digits = str(rng.randrange(10**15, 10**16)) + tail
    text = f"{digits[0]}.{digits[1:]}e{rng.randint(-30, 28)}"
    return signed(rng, neighbour(rng, float(text), 1))


FAMILIES = [
    uniform_bits,
    uniform_within_range,
    subnormal,
    near_powers_of_two,
    near_vanishing,
    cents,
    short_decimals,
    priced_products,
    long_decimals,
]


def places_for(rng: random.Random, case: int) -> int:
    # Every other case walks through all precisions; the rest favour the
    # places at which decimals actually get rounded.
    return (case // 2) % (MAX_PLACES + 1) if case % 2 else rng.randint(0, 29)


def expected_float_round(value: float, places: int) -> dict[str, float]:
    decimal = to_decimal(value)
    if decimal is None:  # no decimal form: handed back unchanged
        return dict.fromkeys(METHODS, value)
    return {method: to_float(round_decimal(decimal, method, places)) for method in METHODS}


@pytest.mark.parametrize("family", FAMILIES, ids=lambda family: family.__name__)
def test_float_round_matches_the_model(family):
    rng = random.Random(f"float_round/{family.__name__}")
    mismatches = []
    for case in range(CASES_PER_FAMILY):
        value = family(rng)
        places = places_for(rng, case)
        for method, expected in expected_float_round(value, places).items():
            actual = float_round(value, places, method)
            if bits(actual) != bits(expected) and not (math.isnan(actual) and math.isnan(expected)):
                mismatches.append(f"{value.hex()} at {places} {method}: {actual!r}, model {expected!r}")
    assert not mismatches, f"{len(mismatches)} mismatches, first: " + "; ".join(mismatches[:5])


@pytest.mark.parametrize(("value", "places", "up", "down", "half_up"), WORKED)
def test_model_gives_the_worked_results(value, places, up, down, half_up):
    expected = {"UP": up, "DOWN": down, "HALF-UP": half_up}
    for method, result in expected_float_round(value, places).items():
        assert bits(result) == bits(expected[method]), (method, result, expected[method])
