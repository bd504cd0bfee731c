"""Program: the constructor, procedure_index, copy, and the builders that add
one procedure without branches: argument rules, the order in which faults are
reported, and that a failed call changes nothing."""

import math
import types

import pytest

from program_helpers import UNDEFINED, Boom, Raising, constant_program, demand, price
from solvane._lowlevel import MatrixProcedure, MatrixRow, Program


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


class Price:
    def __float__(self):
        return 4.5


@pytest.mark.parametrize(
    "make",
    [lambda: Program(), lambda: Program(None), lambda: Program(0), lambda: Program(capacity=1000),
     lambda: Program(True), lambda: Program(Index(3)), lambda: Program(2**64 - 1), lambda: Program(capacity=None)],
    ids=["absent", "none", "zero", "keyword", "bool", "index-protocol", "largest", "keyword-none"],
)
def test_any_capacity_gives_an_empty_program(make):
    program = make()
    assert type(program) is Program
    assert program.procedure_index == 0
    assert price(program) is UNDEFINED


def test_capacity_limits_nothing():
    program = Program(1)
    for index in range(10):
        program.add_constant_procedure(index, float(index))
    assert price(program) == 9.0


@pytest.mark.parametrize(
    ("arguments", "keywords", "error", "message"),
    [
        ((-1,), {}, OverflowError, "can't convert negative int to unsigned"),
        ((2**64,), {}, OverflowError, "int too big to convert"),
        ((1.5,), {}, TypeError, "argument 'capacity': 'float' object cannot be interpreted as an integer"),
        (("3",), {}, TypeError, "argument 'capacity': 'str' object cannot be interpreted as an integer"),
        ((1, 2), {}, TypeError, "Program.__new__() takes from 0 to 1 positional arguments but 2 were given"),
        ((1,), {"capacity": 2}, TypeError, "Program.__new__() got multiple values for argument 'capacity'"),
        ((), {"size": 2}, TypeError, "Program.__new__() got an unexpected keyword argument 'size'"),
    ],
)
def test_constructor_refusals(arguments, keywords, error, message):
    with pytest.raises(error) as raised:
        Program(*arguments, **keywords)
    assert type(raised.value) is error and str(raised.value) == message


def test_entry_point_is_the_last_procedure_added():
    program = Program()
    program.add_constant_procedure(7, 1.0)
    program.add_constant_procedure(3, 2.0)
    assert program.procedure_index == 3
    assert price(program) == 2.0
    program.add_identity_procedure(10**18, 7)
    assert program.procedure_index == 10**18
    assert price(program) == 1.0


def test_procedure_index_is_read_only():
    program = constant_program(1.0)
    with pytest.raises(AttributeError):
        program.procedure_index = 5
    assert Program.procedure_index.__doc__ == ""


def test_copies_are_independent_both_ways():
    source = constant_program(1.0, 2.0)
    copied = source.copy()
    assert type(copied) is Program and copied is not source
    assert copied.procedure_index == source.procedure_index == 1
    source.add_constant_procedure(5, 5.0)
    copied.add_constant_procedure(6, 6.0)
    # Each took its own index 5 or 6 without seeing the other's.
    copied.add_constant_procedure(5, 50.0)
    source.add_constant_procedure(6, 60.0)
    assert (source.procedure_index, price(source)) == (6, 60.0)
    assert (copied.procedure_index, price(copied)) == (5, 50.0)
    assert Program().copy().procedure_index == 0
    with pytest.raises(TypeError):
        source.copy(1)


# A program with 0 and 1 in its table and 1 as entry point, for the tables below.
def base_program():
    return constant_program(10.0, 20.0)


ADDED = [
    # (call, entry price afterwards); a free index is 5, a taken one 0.
    (lambda p: p.add_identity_procedure(5, 0), 10.0),
    (lambda p: p.add_identity_procedure(proc=0, index=5), 10.0),
    (lambda p: p.add_identity_procedure(5, True), 20.0),
    (lambda p: p.add_identity_procedure(Index(5), Index(1)), 20.0),
    (lambda p: p.add_undefined_procedure(5, None), UNDEFINED),
    (lambda p: p.add_undefined_procedure(5, "no price"), UNDEFINED),
    (lambda p: p.add_undefined_procedure(index=5, title=None), UNDEFINED),
    (lambda p: p.add_constant_procedure(5, 3), 3.0),
    (lambda p: p.add_constant_procedure(index=5, value=2.0), 2.0),
    (lambda p: p.add_constant_procedure(5, True), 1.0),
    (lambda p: p.add_constant_procedure(5, Price()), 4.5),
    (lambda p: p.add_constant_procedure(5, Index(6)), 6.0),
    (lambda p: p.add_constant_procedure(5, -0.0), -0.0),
    (lambda p: p.add_getattr_procedure(5, "size"), 3.0),
    (lambda p: p.add_getattr_procedure(attr="Size", index=5), UNDEFINED),
    (lambda p: p.add_varname_procedure(5, "x", 7), 7.0),
    (lambda p: p.add_varname_procedure(default=7.0, varname="x", index=5), 7.0),
    (lambda p: p.add_formula_procedure(5, "#1 + $2 * 2", [0, 1]), 50.0),
    (lambda p: p.add_formula_procedure(5, "#1 + #2", (1, 1)), 40.0),
    (lambda p: p.add_formula_procedure(5, "#1 - #2", range(2)), -10.0),
    (lambda p: p.add_formula_procedure(5, "#1 - #2", b"\x01\x00"), 10.0),
    (lambda p: p.add_formula_procedure(5, "2", []), 2.0),
    (lambda p: p.add_formula_procedure(5, "#3", [0, 1]), UNDEFINED),
    (lambda p: p.add_formula_procedure(procedures=[0], code="#1 / 4", index=5), 2.5),
    (lambda p: p.add_ceil_procedure(5, 0), 10.0),
    (lambda p: p.add_floor_procedure(proc=1, index=5), 20.0),
    (lambda p: p.add_round_procedure(5, 2, "HALF-UP", 1), 20.0),
    (lambda p: p.add_round_procedure(proc=0, method="DOWN", digits=0, index=5), 10.0),
    (lambda p: p.add_setenv_procedure(5, {}, 0), 10.0),
    (lambda p: p.add_setenv_procedure(5, environment={"x": 1}, proc=0), 10.0),
    (lambda p: p.add_setfallback_procedure(5, {"x": 1.5, "y": True}, 1), 20.0),
    (lambda p: p.add_matrix_procedure(5, MatrixProcedure()), UNDEFINED),
    (lambda p: p.add_matrix_procedure(matrix=MatrixProcedure(), index=5), UNDEFINED),
]


@pytest.mark.parametrize(("call", "expected"), ADDED)
def test_builders_accept_positions_keywords_and_conversions(call, expected):
    # Keywords bind although the stored signature lines show "/".
    program = base_program()
    assert call(program) is None
    assert program.procedure_index == 5
    answer = program.execute(demand(size=3), UNDEFINED)
    if expected is UNDEFINED:
        assert answer is UNDEFINED
    else:
        assert type(answer) is float and math.copysign(1, answer) == math.copysign(1, expected)
        assert answer == expected


def test_nan_and_infinite_constants_are_prices():
    program = base_program()
    program.add_constant_procedure(5, math.nan)
    assert math.isnan(price(program))
    program.add_constant_procedure(6, -math.inf)
    assert price(program) == -math.inf


FAILED = [
    # Binding: count, keywords, missing arguments, before any conversion.
    (lambda p: p.add_undefined_procedure(5), TypeError,
     "Program.add_undefined_procedure() missing 1 required positional argument: 'title'"),
    (lambda p: p.add_constant_procedure(5, title=2), TypeError,
     "Program.add_constant_procedure() got an unexpected keyword argument 'title'"),
    (lambda p: p.add_identity_procedure(1, 2, 3), TypeError,
     "Program.add_identity_procedure() takes 2 positional arguments but 3 were given"),
    (lambda p: p.add_identity_procedure(Raising(), 0, index=5), TypeError,
     "Program.add_identity_procedure() got multiple values for argument 'index'"),
    (lambda p: p.add_round_procedure(1, 2, 0), TypeError,
     "Program.add_round_procedure() missing 1 required positional argument: 'proc'"),
    (lambda p: p.add_round_procedure(), TypeError,
     "Program.add_round_procedure() missing 4 required positional arguments: 'index', 'digits', 'method', and 'proc'"),
    (lambda p: p.add_setenv_procedure(1, env={}, proc=0), TypeError,
     "Program.add_setenv_procedure() got an unexpected keyword argument 'env'"),
    (lambda p: p.add_setfallback_procedure(Raising(), {}, 0, extra=1), TypeError,
     "Program.add_setfallback_procedure() got an unexpected keyword argument 'extra'"),
    (lambda p: p.add_matrix_procedure(5), TypeError,
     "Program.add_matrix_procedure() missing 1 required positional argument: 'matrix'"),
    # Conversions, each argument by its rule, the first bad one in order.
    (lambda p: p.add_identity_procedure(-1, "x"), OverflowError, "can't convert negative int to unsigned"),
    (lambda p: p.add_identity_procedure(2**64, 0), OverflowError, "int too big to convert"),
    (lambda p: p.add_identity_procedure(1.0, 0), TypeError,
     "argument 'index': 'float' object cannot be interpreted as an integer"),
    (lambda p: p.add_identity_procedure(5, "0"), TypeError,
     "argument 'proc': 'str' object cannot be interpreted as an integer"),
    (lambda p: p.add_identity_procedure(5, Raising()), Boom, ""),
    (lambda p: p.add_undefined_procedure(5, 5), TypeError,
     "argument 'title': 'int' object cannot be converted to 'str'"),
    (lambda p: p.add_undefined_procedure(5, "\udc80"), UnicodeEncodeError, None),
    (lambda p: p.add_constant_procedure(5, "3"), TypeError, "argument 'value': must be real number, not str"),
    (lambda p: p.add_constant_procedure(5, None), TypeError,
     "argument 'value': must be real number, not NoneType"),
    (lambda p: p.add_constant_procedure(5, 10**400), OverflowError, "int too large to convert to float"),
    (lambda p: p.add_getattr_procedure(5, 5), TypeError, "argument 'attr': 'int' object cannot be converted to 'str'"),
    (lambda p: p.add_getattr_procedure(5, b"size"), TypeError,
     "argument 'attr': 'bytes' object cannot be converted to 'str'"),
    (lambda p: p.add_varname_procedure(5, None, "x"), TypeError,
     "argument 'varname': 'NoneType' object cannot be converted to 'str'"),
    (lambda p: p.add_varname_procedure(5, "x", "1"), TypeError,
     "argument 'default': must be real number, not str"),
    (lambda p: p.add_formula_procedure(5, 1, "12"), TypeError,
     "argument 'code': 'int' object cannot be converted to 'str'"),
    (lambda p: p.add_formula_procedure(5, "1", "12"), TypeError,
     "argument 'procedures': 'str' object cannot be converted to 'Sequence': a text is not taken as a sequence"),
    (lambda p: p.add_formula_procedure(5, "1", {0: 1}), TypeError,
     "argument 'procedures': 'dict' object cannot be converted to 'Sequence'"),
    (lambda p: p.add_formula_procedure(5, "1", {0}), TypeError,
     "argument 'procedures': 'set' object cannot be converted to 'Sequence'"),
    (lambda p: p.add_formula_procedure(5, "1", iter([0])), TypeError,
     "argument 'procedures': 'list_iterator' object cannot be converted to 'Sequence'"),
    (lambda p: p.add_formula_procedure(5, "1", [0, 1.0]), TypeError,
     "argument 'procedures': 'float' object cannot be interpreted as an integer"),
    (lambda p: p.add_formula_procedure(5, "1", [0, -1]), OverflowError, "can't convert negative int to unsigned"),
    (lambda p: p.add_round_procedure(1, 256, "UP", 0), OverflowError, "out of range integral type conversion attempted"),
    (lambda p: p.add_round_procedure(1, -1, "bad", "x"), OverflowError,
     "out of range integral type conversion attempted"),
    (lambda p: p.add_round_procedure(1, 2**70, "UP", 0), OverflowError, "Python int too large to convert to C long"),
    (lambda p: p.add_round_procedure(1, 2.0, "UP", 0), TypeError,
     "argument 'digits': 'float' object cannot be interpreted as an integer"),
    (lambda p: p.add_round_procedure(1, 2, b"UP", 0), TypeError,
     "argument 'method': 'bytes' object cannot be converted to 'str'"),
    (lambda p: p.add_round_procedure(1, 2, "bad", None), TypeError,
     "argument 'proc': 'NoneType' object cannot be interpreted as an integer"),
    (lambda p: p.add_setenv_procedure(5, types.MappingProxyType({}), 0), TypeError,
     "argument 'environment': 'mappingproxy' object cannot be converted to 'dict'"),
    (lambda p: p.add_setenv_procedure(5, [("x", 1.0)], 0), TypeError,
     "argument 'environment': 'list' object cannot be converted to 'dict'"),
    (lambda p: p.add_setfallback_procedure(5, {1: 1.0}, 0), TypeError,
     "argument 'environment': 'int' object cannot be converted to 'str'"),
    (lambda p: p.add_setfallback_procedure(5, {"x": 1.0, "y": "2"}, "0"), TypeError,
     "argument 'environment': must be real number, not str"),
    (lambda p: p.add_setenv_procedure(5, {"x": Raising()}, 0), Boom, ""),
    (lambda p: p.add_matrix_procedure(5, MatrixRow()), TypeError,
     "argument 'matrix': 'MatrixRow' object cannot be converted to 'MatrixProcedure'"),
    (lambda p: p.add_matrix_procedure(-5, None), OverflowError, "can't convert negative int to unsigned"),
    # Then the formula text and the rounding method, even with the index taken and sub-procedures missing.
    (lambda p: p.add_formula_procedure(0, "1 +", [99]), ValueError, None),
    (lambda p: p.add_round_procedure(0, 2, "half-up", 99), ValueError, "Invalid rounding method half-up"),
    (lambda p: p.add_round_procedure(0, 2, "HALF_UP", 99), ValueError, "Invalid rounding method HALF_UP"),
    (lambda p: p.add_round_procedure(0, 2, " UP", 99), ValueError, "Invalid rounding method  UP"),
    # Then the table: a missing sub-procedure before a taken index.
    (lambda p: p.add_identity_procedure(5, 5), ValueError, "Missing procedure index 5"),
    (lambda p: p.add_identity_procedure(1, 1 + 0), ValueError, "Duplicated procedure index: 1"),
    (lambda p: p.add_ceil_procedure(0, 99), ValueError, "Missing procedure index 99"),
    (lambda p: p.add_floor_procedure(1, 2**64 - 1), ValueError, "Missing procedure index 18446744073709551615"),
    (lambda p: p.add_round_procedure(0, 2, "UP", 99), ValueError, "Missing procedure index 99"),
    (lambda p: p.add_setenv_procedure(0, {}, 99), ValueError, "Missing procedure index 99"),
    (lambda p: p.add_setfallback_procedure(0, {}, 98), ValueError, "Missing procedure index 98"),
    (lambda p: p.add_formula_procedure(5, "#1 + #2", [3, 4]), ValueError, "Missing procedure index 3"),
    (lambda p: p.add_formula_procedure(0, "#1", [1, 4, 3]), ValueError, "Missing procedure index 4"),
    (lambda p: p.add_formula_procedure(1, "#1 + #2", [0, 0]), ValueError, "Duplicated procedure index: 1"),
    (lambda p: p.add_constant_procedure(0, 5.0), ValueError, "Duplicated procedure index: 0"),
    (lambda p: p.add_undefined_procedure(1, None), ValueError, "Duplicated procedure index: 1"),
    (lambda p: p.add_getattr_procedure(1, "size"), ValueError, "Duplicated procedure index: 1"),
    (lambda p: p.add_varname_procedure(0, "x", 1.0), ValueError, "Duplicated procedure index: 0"),
    (lambda p: p.add_matrix_procedure(0, MatrixProcedure()), ValueError, "Duplicated procedure index: 0"),
]


@pytest.mark.parametrize(("call", "error", "message"), FAILED)
def test_failed_calls_report_the_first_fault_and_change_nothing(call, error, message):
    program = base_program()
    with pytest.raises(error) as raised:
        call(program)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message
    assert program.procedure_index == 1
    assert price(program) == 20.0
    # The index the failed call asked for is still free, and every index taken still is.
    program.add_constant_procedure(5, 5.0)
    assert price(program) == 5.0
    with pytest.raises(ValueError, match="^Duplicated procedure index: 0$"):
        program.add_constant_procedure(0, 1.0)


def test_formula_parse_errors_carry_the_parser_text():
    program = base_program()
    with pytest.raises(ValueError) as raised:
        program.add_formula_procedure(5, "(1", [])
    assert str(raised.value) == 'UnexpectedEnd { location: 2, expected: ["\\")\\""] }'
    with pytest.raises(ValueError) as raised:
        program.add_formula_procedure(5, "a.b", [])
    assert str(raised.value) == "UnmatchedInput { location: 1 }"


def test_prefixed_type_error_keeps_the_cause():
    cause = KeyError("inner")

    class BadIndex:
        def __index__(self):
            raise TypeError("no index here") from cause

    with pytest.raises(TypeError) as raised:
        base_program().add_identity_procedure(5, BadIndex())
    assert str(raised.value) == "argument 'proc': no index here"
    assert raised.value.__cause__ is cause


def test_conversions_run_in_argument_order():
    seen = []

    class Noted:
        def __init__(self, name, value):
            self.name, self.value = name, value

        def __index__(self):
            seen.append(self.name)
            return self.value

        def __float__(self):
            seen.append(self.name)
            return float(self.value)

    program = base_program()
    program.add_round_procedure(proc=Noted("proc", 0), digits=Noted("digits", 1), method="UP", index=Noted("index", 5))
    program.add_setenv_procedure(6, {"b": Noted("b", 1), "a": Noted("a", 2)}, Noted("proc", 5))
    program.add_formula_procedure(Noted("index", 7), "#1", [Noted("first", 6), Noted("second", 0)])
    assert seen == ["index", "digits", "proc", "b", "a", "proc", "index", "first", "second"]


def test_builders_share_no_state_with_their_arguments():
    environment = {"x": 1.0}
    procedures = [0]
    program = base_program()
    program.add_varname_procedure(2, "x", 0.0)
    program.add_setenv_procedure(3, environment, 2)
    program.add_formula_procedure(4, "#1 + #2", procedures + [3])
    environment["x"] = 100.0
    procedures.append(1)
    assert price(program) == 11.0


class Changes:
    """A value whose conversion runs `change` on the dictionary being read."""

    def __init__(self, change):
        self.change = change

    def __float__(self):
        self.change()
        return 1.0


@pytest.mark.parametrize(
    ("change", "text"),
    [
        (lambda env: env.update(c=1.0), "dictionary changed size during iteration"),
        (lambda env: (env.pop("a"), env.update(c=1.0)), "dictionary keys changed during iteration"),
    ],
    ids=["size", "keys"],
)
def test_environment_changed_while_read_is_an_internal_failure(change, text):
    program = base_program()
    environment = {"a": 1.0}
    environment["b"] = Changes(lambda: change(environment))
    with pytest.raises(BaseException) as raised:
        program.add_setfallback_procedure(5, environment, 0)
    failure = type(raised.value)
    assert (failure.__module__, failure.__name__) == ("solvane", "InternalFailure")
    assert issubclass(failure, BaseException) and not issubclass(failure, Exception)
    assert str(raised.value) == text
    assert program.procedure_index == 1
    program.add_setfallback_procedure(5, {"a": 1.0}, 0)
    assert price(program) == 10.0
