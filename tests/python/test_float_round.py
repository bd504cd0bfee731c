"""float_round: decimal rounding of floats by the three method names."""

import math
import struct

import pytest

from solvane._lowlevel import float_round


def bits(value):
    return struct.pack("<d", value)


# value, places, then the results for UP, DOWN and HALF-UP.
WORKED = [
    (0.5, 0, 1.0, 0.0, 1.0),
    (1.5, 0, 2.0, 1.0, 2.0),
    (2.5, 0, 3.0, 2.0, 3.0),
    (-2.5, 0, -3.0, -2.0, -3.0),
    (-2.1, 0, -3.0, -2.0, -2.0),
    (2.675, 2, 2.68, 2.67, 2.68),
    (2.675, 3, 2.675, 2.675, 2.675),
    (1e-7, 0, 1.0, 0.0, 0.0),
    (1e-7, 2, 0.01, 0.0, 0.0),
    (123456789.123456789, 0, 123456790.0, 123456789.0, 123456789.0),
    (123456789.123456789, 3, 123456789.124, 123456789.123, 123456789.123),
    (123456789.123456789, 5, 123456789.12346, 123456789.12345, 123456789.12346),
    (0.1 + 0.2, 2, 0.3, 0.3, 0.3),
    (2 / 3, 2, 0.67, 0.66, 0.67),
    (4302374683.27, 2, 4302374683.28, 4302374683.27, 4302374683.27),
    (4503599627370495.5, 0, 4503599627370496.0, 4503599627370496.0, 4503599627370496.0),
    (-0.001, 2, -0.01, 0.0, 0.0),
    # Places at or beyond the decimal's scale leave the decimal, not the float, unchanged.
    (0.1 + 0.2, 20, 0.3, 0.3, 0.3),
    (1.0000000000000002, 5, 1.0, 1.0, 1.0),
    (123456789.123456789, 7, 123456789.1234568, 123456789.1234568, 123456789.1234568),
    (2.5, 255, 2.5, 2.5, 2.5),
    (-0.0, 0, 0.0, 0.0, 0.0),
    (-0.0, 255, 0.0, 0.0, 0.0),
    (1e-28, 28, 1.0000000000000001e-28, 1.0000000000000001e-28, 1.0000000000000001e-28),
    (4e-29, 0, 0.0, 0.0, 0.0),
    (4e-29, 28, 0.0, 0.0, 0.0),
    (2.0**96, 0, 2.0**96, 2.0**96, 2.0**96),
]


@pytest.mark.parametrize(("value", "places", "up", "down", "half_up"), WORKED)
def test_rounding_matches_decimal_arithmetic_bit_for_bit(value, places, up, down, half_up):
    for method, expected in (("UP", up), ("DOWN", down), ("HALF-UP", half_up)):
        result = float_round(value, places, method)
        assert type(result) is float
        assert bits(result) == bits(expected), (method, result, expected)


@pytest.mark.parametrize(
    "value",
    [math.inf, -math.inf, math.nextafter(2.0**96, math.inf), -1e300, 1.7976931348623157e308],
)
def test_values_without_a_decimal_form_come_back_unchanged(value):
    for method in ("UP", "DOWN", "HALF-UP"):
        assert bits(float_round(value, 2, method)) == bits(value)


def test_nan_comes_back_as_nan():
    assert math.isnan(float_round(math.nan, 2, "HALF-UP"))


def test_an_int_value_gives_a_float():
    result = float_round(1, 2, "UP")
    assert type(result) is float and result == 1.0


@pytest.mark.parametrize("name", ["HALF_UP", "up", "", " UP", "UP ", "half-up", "DOWN\0"])
def test_only_exact_method_names_are_accepted(name):
    with pytest.raises(ValueError) as raised:
        float_round(1.0, 2, name)
    assert str(raised.value) == "Invalid rounding method " + name


def test_the_method_is_checked_before_rounding_and_after_conversions():
    with pytest.raises(ValueError, match="^Invalid rounding method nope$"):
        float_round(math.nan, 2, "nope")
    with pytest.raises(OverflowError):
        float_round(1.0, 300, "nope")
