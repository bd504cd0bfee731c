"""How every callable binds and converts its arguments, shown on float_round and NullDemand."""

import pytest

from solvane._lowlevel import NullDemand, float_round


class TypeErrorSubclass(TypeError):
    pass


class Raises:
    """An object whose __float__ and __index__ raise the given exception."""

    def __init__(self, exception):
        self.exception = exception

    def __float__(self):
        raise self.exception

    __index__ = __float__


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda: float_round(1.0), "float_round() missing 2 required positional arguments: "
                                   "'precision_digits' and 'rounding_method'"),
        (lambda: float_round(), "float_round() missing 3 required positional arguments: "
                                "'value', 'precision_digits', and 'rounding_method'"),
        (lambda: float_round(1.0, 2), "float_round() missing 1 required positional argument: 'rounding_method'"),
        (lambda: float_round(1.0, 2, "UP", 4), "float_round() takes 3 positional arguments but 4 were given"),
        (lambda: float_round(1.0, 2, "UP", value=1.0), "float_round() got multiple values for argument 'value'"),
        (lambda: float_round(1.0, 2, "UP", digits=2), "float_round() got an unexpected keyword argument 'digits'"),
        (lambda: float_round(1.0, **{"\udc80": 2}), "float_round() got an unexpected keyword argument '\udc80'"),
        (lambda: NullDemand(1), "NullDemand.__new__() takes 0 positional arguments but 1 was given"),
        (lambda: NullDemand(1, 2), "NullDemand.__new__() takes 0 positional arguments but 2 were given"),
        (lambda: NullDemand(x=1), "NullDemand.__new__() got an unexpected keyword argument 'x'"),
        # Binding comes before conversion: the bad value is never looked at.
        (lambda: float_round("x", 2, "UP", 4), "float_round() takes 3 positional arguments but 4 were given"),
    ],
)
def test_binding_errors(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_keywords_bind_in_any_order():
    assert float_round(rounding_method="UP", value=1.001, precision_digits=2) == 1.01
    assert float_round(1.001, rounding_method="DOWN", precision_digits=2) == 1.0


@pytest.mark.parametrize(
    ("arguments", "error", "message"),
    [
        (("1.0", 2, "UP"), TypeError, "argument 'value': must be real number, not str"),
        ((1.0, "2", "UP"), TypeError, "argument 'precision_digits': 'str' object cannot be interpreted as an integer"),
        ((1.0, 2.0, "UP"), TypeError, "argument 'precision_digits': 'float' object cannot be interpreted as an integer"),
        ((1.0, 2, None), TypeError, "argument 'rounding_method': 'NoneType' object cannot be converted to 'str'"),
        ((1.0, 2, b"UP"), TypeError, "argument 'rounding_method': 'bytes' object cannot be converted to 'str'"),
        ((1.0, 256, "UP"), OverflowError, "out of range integral type conversion attempted"),
        ((1.0, -1, "UP"), OverflowError, "out of range integral type conversion attempted"),
        ((1.0, 2**70, "UP"), OverflowError, "Python int too large to convert to C long"),
        ((10**400, 2, "UP"), OverflowError, "int too large to convert to float"),
        ((1.0, 2, "\udc80"), UnicodeEncodeError, None),
        # The first failing argument in declaration order is the one reported.
        (("x", 999, 5), TypeError, "argument 'value': must be real number, not str"),
        ((1.0, 999, 5), OverflowError, "out of range integral type conversion attempted"),
    ],
)
def test_conversion_errors(arguments, error, message):
    with pytest.raises(error) as raised:
        float_round(*arguments)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message


def test_prefixed_type_error_keeps_the_cause_but_not_the_original():
    cause = KeyError("inner")
    original = TypeError("bad index")
    original.__cause__ = cause
    with pytest.raises(TypeError) as raised:
        float_round(1.0, Raises(original), "UP")
    assert str(raised.value) == "argument 'precision_digits': bad index"
    assert raised.value is not original
    assert raised.value.__cause__ is cause


@pytest.mark.parametrize(
    "exception",
    [TypeErrorSubclass("subclass"), ValueError("value"), RuntimeError("runtime")],
    ids=["typeerror-subclass", "valueerror", "runtimeerror"],
)
def test_other_conversion_exceptions_pass_unchanged(exception):
    with pytest.raises(type(exception)) as raised:
        float_round(Raises(exception), 2, "UP")
    assert raised.value is exception


def test_index_and_float_protocols_are_accepted():
    class Places:
        def __index__(self):
            return 1

    class Price:
        def __float__(self):
            return 2.25

    assert float_round(Price(), Places(), "HALF-UP") == 2.3
    assert float_round(True, True, "UP") == 1.0
