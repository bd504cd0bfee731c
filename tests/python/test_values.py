"""Attribute values, date-times and durations, as they go into a demand and come back out."""

import enum
import itertools
from datetime import date, datetime, timedelta, timezone
from decimal import Decimal

import pytest

from solvane._lowlevel import ExternalObject, UnitaryDemand

DAY = datetime(2024, 3, 1)


def round_trip(value):
    """The attribute value `value` as `attr` gives it back."""
    return UnitaryDemand(DAY, 1.0, DAY, {"x": value}).attr("x")


def replaced(value):
    """The same through `replace_attr`, the other way a value gets in."""
    return UnitaryDemand.default().replace_attr("x", value).attr("x")


@pytest.fixture(params=[round_trip, replaced], ids=["attrs", "replace_attr"])
def convert(request):
    return request.param


# The instances of these subclasses must pass as their base type.
class TupleSubclass(tuple):
    pass


class ReferenceSubclass(ExternalObject):
    pass


class FloatSubclass(float):
    pass


class Colour(enum.IntEnum):
    RED = 3


class DurationSubclass(timedelta):
    pass


class DateTimeSubclass(datetime):
    pass


class TextSubclass(str):
    pass


class TupleWithFloat(tuple):
    """A tuple that also converts to a float: being a tuple decides first."""

    def __float__(self):
        return 1.0


class TextWithFloat(str):
    def __float__(self):
        return 1.0


def float_bits(value):
    # repr tells NaN, the infinities and -0.0 apart, which == does not.
    return repr(value)


@pytest.mark.parametrize(
    ("value", "expected"),
    [
        (7, 7.0),
        (True, 1.0),
        (False, 0.0),
        (-2.5, -2.5),
        (2**53 + 1, float(2**53 + 1)),
        (float("nan"), float("nan")),
        (float("inf"), float("inf")),
        (float("-inf"), float("-inf")),
        (-0.0, -0.0),
        (5e-324, 5e-324),
        (FloatSubclass(1.25), 1.25),
        (Colour.RED, 3.0),
    ],
    ids=repr,
)
def test_numbers_come_back_as_floats(convert, value, expected):
    back = convert(value)
    assert type(back) is float
    assert float_bits(back) == float_bits(expected)


@pytest.mark.parametrize(
    "value",
    ["", "plain", "ünïcödé ✓ 𝄞", "with\0nul", TextSubclass("sub"), TextWithFloat("not a number")],
    ids=repr,
)
def test_texts_come_back_as_str(convert, value):
    back = convert(value)
    assert type(back) is str
    assert back == value


@pytest.mark.parametrize(
    ("value", "name", "id_"),
    [
        (("a", 7), "a", 7),
        (("", 0), "", 0),
        (("a", 2**64 - 1), "a", 2**64 - 1),
        (("a", True), "a", 1),
        (TupleSubclass(("t", 1)), "t", 1),
        (TupleWithFloat(("f", 2)), "f", 2),
        (ExternalObject("e", 3), "e", 3),
        (ReferenceSubclass("s", 4), "s", 4),
    ],
    ids=repr,
)
def test_references_come_back_as_plain_external_objects(convert, value, name, id_):
    back = convert(value)
    assert type(back) is ExternalObject
    assert back == ExternalObject(name, id_)
    assert back != ExternalObject(name + "x", id_)


VALUE_KINDS = [tuple, ExternalObject, float, int, timedelta, datetime, str]


@pytest.mark.parametrize(
    ("first", "second"), list(itertools.combinations(VALUE_KINDS, 2)), ids=lambda kind: kind.__name__
)
def test_no_value_is_of_two_kinds(first, second):
    # Which kind a value is never depends on the order the kinds are tested in.
    with pytest.raises(TypeError):
        type("Both", (first, second), {})


class Raising:
    def __float__(self):
        raise AssertionError("a typed value never asks for __float__")

    __index__ = __float__


class OnlyFloat:
    def __float__(self):
        return 1.0


class OnlyIndex:
    def __index__(self):
        return 1


def interpreter_error(operation):
    with pytest.raises(Exception) as raised:
        operation()
    return type(raised.value), str(raised.value)


@pytest.mark.parametrize(
    ("value", "error", "message"),
    [
        (None, TypeError, "Invalid type as typed value in programs 'NoneType'"),
        (date(2024, 3, 1), TypeError, "Invalid type as typed value in programs 'date'"),
        (b"bytes", TypeError, "Invalid type as typed value in programs 'bytes'"),
        (Decimal("1.5"), TypeError, "Invalid type as typed value in programs 'Decimal'"),
        (["a", 7], TypeError, "Invalid type as typed value in programs 'list'"),
        ({"a": 7}, TypeError, "Invalid type as typed value in programs 'dict'"),
        (1j, TypeError, "Invalid type as typed value in programs 'complex'"),
        (OnlyFloat(), TypeError, "Invalid type as typed value in programs 'OnlyFloat'"),
        (OnlyIndex(), TypeError, "Invalid type as typed value in programs 'OnlyIndex'"),
        (Raising(), TypeError, "Invalid type as typed value in programs 'Raising'"),
        (ExternalObject, TypeError, "Invalid type as typed value in programs 'type'"),
        (("a", 7, 1), ValueError, "Expected a tuple with exactly two items"),
        (("a",), ValueError, "Expected a tuple with exactly two items"),
        ((), ValueError, "Expected a tuple with exactly two items"),
        ((1, 1), TypeError, "'int' object cannot be converted to 'str'"),
        ((b"a", 1), TypeError, "'bytes' object cannot be converted to 'str'"),
        (("a", 1.5), TypeError, "'float' object cannot be interpreted as an integer"),
        (("a", "1"), TypeError, "'str' object cannot be interpreted as an integer"),
        (("a", -1), *interpreter_error(lambda: ExternalObject("a", -1))),
        (("a", 2**64), *interpreter_error(lambda: ExternalObject("a", 2**64))),
        (("\udc80", 1), *interpreter_error(lambda: "\udc80".encode())),
        (2**1100, *interpreter_error(lambda: float(2**1100))),
        ("\udc80", *interpreter_error(lambda: "\udc80".encode())),
        (datetime(2024, 3, 1, tzinfo=timezone.utc), ValueError, "Cannot pass a tz-aware datetime"),
        (datetime(2024, 3, 1, fold=1), ValueError, "Cannot pass a folded datetime"),
    ],
    ids=repr,
)
def test_refused_values(value, error, message):
    # A TypeError gets the prefix of the argument it came in; nothing else does.
    for build, argument in [(round_trip, "attrs"), (replaced, "value")]:
        with pytest.raises(error) as raised:
            build(value)
        assert type(raised.value) is error
        prefix = f"argument '{argument}': " if error is TypeError else ""
        assert str(raised.value) == prefix + message


class TzInfoRaises(datetime):
    @property
    def tzinfo(self):
        raise RuntimeError("no time zone here")


class TzInfoHidden(datetime):
    """Claims to be naive whatever its own field says."""

    @property
    def tzinfo(self):
        return None


class TzInfoClaimed(datetime):
    @property
    def tzinfo(self):
        return "somewhere"


def with_fold(value):
    class FoldOverride(datetime):
        @property
        def fold(self):
            if isinstance(value, Exception):
                raise value
            return value

    return FoldOverride


class Unordered:
    """Neither equal to, nor less nor greater than 0."""


class EqualityRaises:
    def __eq__(self, other):
        raise RuntimeError("cannot compare")


class LessThanZero:
    def __lt__(self, other):
        return True


class TruthRaises:
    def __bool__(self):
        raise RuntimeError("no truth")


class EqualsReturnsUnusable:
    def __eq__(self, other):
        return TruthRaises()


NAIVE = datetime(2024, 3, 1, 12, 30, 45, 123456)
NAIVE_FIELDS = (2024, 3, 1, 12, 30, 45, 123456)


@pytest.mark.parametrize(
    ("make", "error"),
    [
        (lambda: datetime(*NAIVE_FIELDS), None),
        (lambda: DateTimeSubclass(*NAIVE_FIELDS), None),
        (lambda: datetime(*NAIVE_FIELDS, tzinfo=timezone.utc), "Cannot pass a tz-aware datetime"),
        (lambda: datetime(*NAIVE_FIELDS, tzinfo=timezone(timedelta(0))), "Cannot pass a tz-aware datetime"),
        (lambda: datetime(*NAIVE_FIELDS, fold=1), "Cannot pass a folded datetime"),
        (lambda: datetime(*NAIVE_FIELDS, tzinfo=timezone.utc, fold=1), "Cannot pass a tz-aware datetime"),
        (lambda: DateTimeSubclass(*NAIVE_FIELDS, fold=1), "Cannot pass a folded datetime"),
        # Subclasses are asked for their attributes; a lookup that raises passes the check.
        (lambda: TzInfoRaises(*NAIVE_FIELDS, tzinfo=timezone.utc), None),
        (lambda: TzInfoHidden(*NAIVE_FIELDS, tzinfo=timezone.utc), None),
        (lambda: TzInfoClaimed(*NAIVE_FIELDS), "Cannot pass a tz-aware datetime"),
        (lambda: TzInfoClaimed(*NAIVE_FIELDS, fold=1), "Cannot pass a tz-aware datetime"),
        (lambda: with_fold(0)(*NAIVE_FIELDS, fold=1), None),
        (lambda: with_fold(0.0)(*NAIVE_FIELDS), None),
        (lambda: with_fold(False)(*NAIVE_FIELDS), None),
        (lambda: with_fold(2)(*NAIVE_FIELDS), "Cannot pass a folded datetime"),
        (lambda: with_fold(-1)(*NAIVE_FIELDS), "Cannot pass a folded datetime"),
        (lambda: with_fold(True)(*NAIVE_FIELDS), "Cannot pass a folded datetime"),
        (lambda: with_fold(0.5)(*NAIVE_FIELDS), "Cannot pass a folded datetime"),
        (lambda: with_fold(LessThanZero())(*NAIVE_FIELDS), "Cannot pass a folded datetime"),
        (lambda: with_fold(float("nan"))(*NAIVE_FIELDS), None),
        (lambda: with_fold("1")(*NAIVE_FIELDS), None),
        (lambda: with_fold(None)(*NAIVE_FIELDS), None),
        (lambda: with_fold(Unordered())(*NAIVE_FIELDS), None),
        (lambda: with_fold(EqualityRaises())(*NAIVE_FIELDS), None),
        (lambda: with_fold(EqualsReturnsUnusable())(*NAIVE_FIELDS), None),
        (lambda: with_fold(RuntimeError("no fold"))(*NAIVE_FIELDS, fold=1), None),
    ],
    ids=[
        "naive", "subclass", "utc", "zero-offset", "folded", "tz-aware-and-folded", "folded-subclass",
        "tzinfo-raises", "tzinfo-hidden", "tzinfo-claimed", "tzinfo-claimed-and-folded",
        "fold-0-hides-field", "fold-0.0", "fold-False", "fold-2", "fold--1", "fold-True", "fold-0.5",
        "fold-less-than-0", "fold-nan", "fold-text", "fold-None", "fold-unordered", "fold-eq-raises",
        "fold-eq-unusable", "fold-raises",
    ],
)
def test_datetime_checks(make, error):
    value = make()
    for read in [
        lambda: UnitaryDemand(value, 1.0, DAY, {}).date,
        lambda: UnitaryDemand(DAY, 1.0, value, {"d": value}).attr("d"),
    ]:
        if error is None:
            back = read()
            assert type(back) is datetime
            assert (back.year, back.month, back.day, back.hour, back.minute, back.second, back.microsecond) == (
                NAIVE_FIELDS
            )
            assert back.tzinfo is None and back.fold == 0
        else:
            with pytest.raises(ValueError) as raised:
                read()
            assert type(raised.value) is ValueError and str(raised.value) == error


@pytest.mark.parametrize(
    "value",
    [
        datetime(1, 1, 1),
        datetime(9999, 12, 31, 23, 59, 59, 999999),
        datetime(1970, 1, 1),
        datetime(2024, 2, 29, 23, 59, 59),
        datetime(2024, 1, 1, 0, 0, 0, 1),
    ],
    ids=str,
)
def test_datetimes_come_back_unchanged(value):
    demand = UnitaryDemand(value, 1.0, value, {"d": value})
    assert demand.date == value and demand.attr("d") == value


@pytest.mark.parametrize(
    ("value", "type_name"),
    [
        (date(2024, 3, 1), "date"),
        ("2024-03-01", "str"),
        (None, "NoneType"),
        (1.5e9, "float"),
        (DurationSubclass(1), "DurationSubclass"),
    ],
    ids=repr,
)
def test_date_arguments_take_only_datetimes(value, type_name):
    text = f"'{type_name}' object cannot be converted to 'datetime'"
    for arguments, name in [((value, 1.0, DAY, {}), "date"), ((DAY, 1.0, value, {}), "start_date")]:
        with pytest.raises(TypeError) as raised:
            UnitaryDemand(*arguments)
        assert str(raised.value) == f"argument '{name}': {text}"


@pytest.mark.parametrize(
    ("value", "expected"),
    [
        (timedelta(days=-1, seconds=86399, microseconds=500000), timedelta(microseconds=-500000)),
        (timedelta(microseconds=-1), timedelta(microseconds=-1)),
        (timedelta(microseconds=1), timedelta(microseconds=1)),
        (timedelta(0), timedelta(0)),
        (timedelta(seconds=-1, microseconds=1), timedelta(microseconds=-999999)),
        (timedelta(days=30000), timedelta(days=30000)),
        (timedelta(days=-30000, hours=5), timedelta(days=-30000, hours=5)),
        (timedelta.max, timedelta.max),
        (timedelta.min, timedelta.min),
        (timedelta.min + timedelta(microseconds=1), timedelta.min + timedelta(microseconds=1)),
        (timedelta.max - timedelta(days=1), timedelta.max - timedelta(days=1)),
        (DurationSubclass(hours=2), timedelta(hours=2)),
    ],
    ids=repr,
)
def test_durations_come_back_equal(convert, value, expected):
    back = convert(value)
    assert type(back) is timedelta
    assert back == expected
