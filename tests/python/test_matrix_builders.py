"""MatrixRow and MatrixProcedure: every row method, the conversion of a row's
result, the layout of cells, and the copies taken at each hand-over. The
builders cannot be read back, so rows are observed by pricing them."""

import datetime
import math

import pytest

from program_helpers import FEB_1, JAN_1, MAR_1, UNDEFINED, demand, price
from random_programs import PARSE_ERRORS
from solvane._lowlevel import MatrixProcedure, MatrixRow, Program


def matrix_of(*rows):
    """A MatrixProcedure of (row, code) pairs."""
    matrix = MatrixProcedure()
    for row, code in rows:
        assert matrix.add_row(row, code) is None
    return matrix


def program_of(matrix, variables=None):
    """A program pricing with `matrix`, inside bindings of `variables` when given."""
    program = Program()
    program.add_matrix_procedure(1, matrix)
    if variables is not None:
        program.add_setenv_procedure(2, variables, 1)
    return program


def row_with(method, *arguments, **keywords):
    row = MatrixRow()
    assert getattr(row, method)(*arguments, **keywords) is None
    return row


@pytest.mark.parametrize("cls", [MatrixRow, MatrixProcedure])
def test_constructors_take_nothing(cls):
    name = cls.__name__
    with pytest.raises(TypeError, match=rf"^{name}\.__new__\(\) takes 0 positional arguments but 1 was given$"):
        cls(1)
    with pytest.raises(TypeError, match=rf"^{name}\.__new__\(\) got an unexpected keyword argument 'rows'$"):
        cls(rows=[])
    assert type(cls()) is cls


# (method, arguments, demands the condition holds for, demands it fails for)
CONDITIONS = [
    ("add_condition_demand_date_in_range", (JAN_1, FEB_1), [demand(date=JAN_1), demand(date=FEB_1 - datetime.timedelta(microseconds=1))],
     [demand(date=FEB_1), demand(date=JAN_1 - datetime.timedelta(microseconds=1))]),
    ("add_condition_demand_date_in_range", (FEB_1, JAN_1), [], [demand(date=JAN_1), demand(date=FEB_1)]),
    ("add_condition_demand_date_is", (FEB_1,), [demand(date=FEB_1, start_date=JAN_1)], [demand(date=JAN_1, start_date=FEB_1)]),
    ("add_condition_start_date_in_range", (JAN_1, MAR_1), [demand(date=MAR_1, start_date=FEB_1)],
     [demand(date=FEB_1, start_date=MAR_1)]),
    ("add_condition_start_date_is", (JAN_1,), [demand(date=MAR_1, start_date=JAN_1)], [demand(date=JAN_1, start_date=MAR_1)]),
    ("add_condition_quantity_in_range", (1, 10), [demand(quantity=1), demand(quantity=9.999)],
     [demand(quantity=10), demand(quantity=math.nan), demand(quantity=0)]),
    ("add_condition_quantity_in_range", (5, 1), [], [demand(quantity=3), demand(quantity=5)]),
    ("add_condition_quantity_in_range", (math.nan, 10), [], [demand(quantity=3)]),
    ("add_condition_quantity_is", (2,), [demand(quantity=2.0000000001), demand(quantity=2)], [demand(quantity=2.000000001)]),
    ("add_condition_quantity_is", (0.0,), [demand(quantity=-1e-10)], [demand(quantity=1e-9)]),
    ("add_condition_quantity_is", (math.inf,), [], [demand(quantity=math.inf)]),
    ("add_condition_attr_in_range", ("size", 0, 10), [demand(size=0), demand(size=9)],
     [demand(size=10), demand(size="5"), demand(), demand(Size=5)]),
    ("add_condition_attr_in_range", ("size", math.nan, 10), [demand(size=-1e300)], [demand(size="x")]),
    ("add_condition_attr_in_range", ("size", 0, math.nan), [], [demand(size=1)]),
    ("add_condition_attr_in_range", ("when", JAN_1, FEB_1), [demand(when=JAN_1)], [demand(when=FEB_1), demand(when=1)]),
    ("add_condition_attr_is", ("size", 1), [demand(size=1.0)], [demand(size="1"), demand()]),
    ("add_condition_attr_is", ("size", math.nan), [demand(size=5)], [demand(), demand(size="5")]),
    ("add_condition_attr_is", ("ref", ("a", 1)), [demand(ref=("a", 1))], [demand(ref=("a", 2)), demand(ref="a")]),
    ("add_condition_attr_is", ("", "\u00e9"), [demand(**{"": "\u00e9"})], [demand(**{"": "e"})]),
]


@pytest.mark.parametrize(("method", "arguments", "holds", "fails"), CONDITIONS)
def test_each_condition_through_execute(method, arguments, holds, fails):
    program = program_of(matrix_of((row_with(method, *arguments), 1.0)))
    assert [price(program, d) for d in holds] == [1.0] * len(holds)
    assert [price(program, d) for d in fails] == [UNDEFINED] * len(fails)


@pytest.mark.parametrize(
    ("method", "keywords"),
    [
        ("add_condition_demand_date_in_range", {"end": FEB_1, "start": JAN_1}),
        ("add_condition_demand_date_is", {"date": JAN_1}),
        ("add_condition_start_date_in_range", {"end": FEB_1, "start": JAN_1}),
        ("add_condition_start_date_is", {"date": JAN_1}),
        ("add_condition_quantity_in_range", {"max": 2, "min": 1}),
        ("add_condition_quantity_is", {"quantity": 1}),
        ("add_condition_attr_in_range", {"upper": 4, "lower": 2, "attr": "size"}),
        ("add_condition_attr_is", {"value": 3, "attr": "size"}),
        ("add_variable", {"value": 1, "variable": "x"}),
        ("add_default", {"value": 1, "variable": "x"}),
    ],
)
def test_keywords_bind_in_any_order(method, keywords):
    program = program_of(matrix_of((row_with(method, **keywords), "1")))
    assert price(program, demand(size=3)) == 1.0


# A row holding x = 1 and a condition that holds for demand(); each call below fails on it.
ROW_REFUSALS = [
    ("add_condition_quantity_in_range", (), {"start": 1, "end": 2}, TypeError,
     "MatrixRow.add_condition_quantity_in_range() got an unexpected keyword argument 'start'"),
    ("add_condition_attr_in_range", ("size",), {"start": 1, "end": 2}, TypeError,
     "MatrixRow.add_condition_attr_in_range() got an unexpected keyword argument 'start'"),
    ("add_condition_attr_in_range", ("size", 1), {"end": 2}, TypeError,
     "MatrixRow.add_condition_attr_in_range() got an unexpected keyword argument 'end'"),
    ("add_condition_demand_date_is", (), {}, TypeError,
     "MatrixRow.add_condition_demand_date_is() missing 1 required positional argument: 'date'"),
    ("add_variable", ("x", 1, 2), {}, TypeError, "MatrixRow.add_variable() takes 2 positional arguments but 3 were given"),
    ("add_default", ("x",), {"variable": "y"}, TypeError,
     "MatrixRow.add_default() got multiple values for argument 'variable'"),
    ("add_condition_demand_date_in_range", (1, "x"), {}, TypeError,
     "argument 'start': 'int' object cannot be converted to 'datetime'"),
    ("add_condition_demand_date_in_range", (JAN_1, JAN_1.date()), {}, TypeError,
     "argument 'end': 'date' object cannot be converted to 'datetime'"),
    ("add_condition_start_date_in_range", (JAN_1.replace(tzinfo=datetime.timezone.utc), 1), {}, ValueError,
     "Cannot pass a tz-aware datetime"),
    ("add_condition_start_date_is", (JAN_1.replace(fold=1),), {}, ValueError, "Cannot pass a folded datetime"),
    ("add_condition_demand_date_is", (None,), {}, TypeError,
     "argument 'date': 'NoneType' object cannot be converted to 'datetime'"),
    ("add_condition_quantity_in_range", ("1", None), {}, TypeError, "argument 'min': must be real number, not str"),
    ("add_condition_quantity_in_range", (1, None), {}, TypeError, "argument 'max': must be real number, not NoneType"),
    ("add_condition_quantity_is", (10**400,), {}, OverflowError, "int too large to convert to float"),
    ("add_condition_attr_in_range", ("size", None, 1), {}, TypeError,
     "argument 'lower': Invalid type as typed value in programs 'NoneType'"),
    ("add_condition_attr_in_range", ("size", 1, None), {}, TypeError,
     "argument 'upper': Invalid type as typed value in programs 'NoneType'"),
    ("add_condition_attr_in_range", (b"size", None, None), {}, TypeError,
     "argument 'attr': 'bytes' object cannot be converted to 'str'"),
    ("add_condition_attr_is", ("size", {"a": 1}), {}, TypeError,
     "argument 'value': Invalid type as typed value in programs 'dict'"),
    ("add_condition_attr_is", ("size", ("a",)), {}, ValueError, "Expected a tuple with exactly two items"),
    ("add_condition_attr_is", ("\udc80", 1), {}, UnicodeEncodeError, None),
    ("add_variable", (1, 1.0), {}, TypeError, "argument 'variable': 'int' object cannot be converted to 'str'"),
    ("add_variable", ("x", "2"), {}, TypeError, "argument 'value': must be real number, not str"),
    ("add_default", ("x", None), {}, TypeError, "argument 'value': must be real number, not NoneType"),
]


@pytest.mark.parametrize(("method", "arguments", "keywords", "error", "message"), ROW_REFUSALS)
def test_row_refusals_leave_the_row_as_it_was(method, arguments, keywords, error, message):
    row = MatrixRow()
    row.add_variable("x", 1)
    row.add_condition_quantity_is(1)
    with pytest.raises(error) as raised:
        getattr(row, method)(*arguments, **keywords)
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message
    program = program_of(matrix_of((row, "x")))
    assert price(program, demand(quantity=1, size=100, when=JAN_1)) == 1.0


@pytest.mark.parametrize(
    ("code", "expected"),
    [(5, 5.0), (True, 1.0), ("5", 5.0), ("2.5", 2.5), (2.5, 2.5), (-0.0, -0.0), (math.inf, math.inf),
     ("x * 2", 14.0), ("'x' - -1", 8.0), ("1 / 0", math.inf), ("y", UNDEFINED)],
)
def test_row_results(code, expected):
    answer = price(program_of(matrix_of((row_with("add_variable", "x", 7), code))))
    if expected is UNDEFINED:
        assert answer is UNDEFINED
    else:
        assert answer == expected and math.copysign(1, answer) == math.copysign(1, expected)


def test_nan_result_is_a_price():
    assert math.isnan(price(program_of(matrix_of((MatrixRow(), math.nan)))))


ADD_ROW_REFUSALS = [
    (lambda m, r: m.add_row(r, "#1"), ValueError, "Unexpected sub-procedures in Matrix result specification, found 1"),
    (lambda m, r: m.add_row(r, "$3 - #2"), ValueError, "Unexpected sub-procedures in Matrix result specification, found 3"),
    (lambda m, r: m.add_row(r, "x * (1 + #12)"), ValueError,
     "Unexpected sub-procedures in Matrix result specification, found 12"),
    (lambda m, r: m.add_row(r, None), TypeError, "argument 'code': must be real number, not NoneType"),
    (lambda m, r: m.add_row(r, b"1"), TypeError, "argument 'code': must be real number, not bytes"),
    (lambda m, r: m.add_row(r, 10**400), OverflowError, "int too large to convert to float"),
    (lambda m, r: m.add_row(r, "\udc80"), UnicodeEncodeError, None),
    (lambda m, r: m.add_row(m, 5), TypeError, "argument 'row': 'MatrixProcedure' object cannot be converted to 'MatrixRow'"),
    # The row's error comes first when both arguments are bad.
    (lambda m, r: m.add_row(None, "#1"), TypeError, "argument 'row': 'NoneType' object cannot be converted to 'MatrixRow'"),
    (lambda m, r: m.add_row(code="1 +", row=5), TypeError,
     "argument 'row': 'int' object cannot be converted to 'MatrixRow'"),
    (lambda m, r: m.add_row(r), TypeError, "MatrixProcedure.add_row() missing 1 required positional argument: 'code'"),
    (lambda m, r: m.add_row(r, 1, 2), TypeError, "MatrixProcedure.add_row() takes 2 positional arguments but 3 were given"),
    (lambda m, r: m.add_row(r, 1, self=m), TypeError, "MatrixProcedure.add_row() got an unexpected keyword argument 'self'"),
] + [
    (lambda m, r, code=code: m.add_row(r, code), ValueError, text) for code, text in PARSE_ERRORS.items()
]


@pytest.mark.parametrize(("call", "error", "message"), ADD_ROW_REFUSALS)
def test_add_row_refusals_leave_the_matrix_as_it_was(call, error, message):
    matrix = matrix_of((row_with("add_condition_quantity_is", 1), 1.0))
    with pytest.raises(error) as raised:
        call(matrix, MatrixRow())
    assert type(raised.value) is error
    if message is not None:
        assert str(raised.value) == message
    # Had a row been added, the second demand would match it.
    program = program_of(matrix)
    assert [price(program, demand(quantity=q)) for q in (1, 2)] == [1.0, UNDEFINED]


def test_later_binding_of_a_name_wins_within_a_row():
    row = MatrixRow()
    row.add_variable("x", 1)
    row.add_condition_quantity_is(1)
    row.add_variable("x", 2)
    row.add_default("y", 3)
    row.add_default("y", 4)
    assert price(program_of(matrix_of((row, "x * 10 + y")))) == 24.0


@pytest.mark.parametrize(
    ("frame", "expected"),
    [
        # Row variables override the frame; the frame overrides row defaults.
        ({}, 1 + 20), ({"a": 5, "b": 7}, 1 + 7), ({"b": 7}, 1 + 7), ({"a": 5}, 1 + 20),
    ],
)
def test_row_variables_override_and_defaults_fill_in(frame, expected):
    row = MatrixRow()
    row.add_default("a", 10)
    row.add_default("b", 20)
    row.add_variable("a", 1)
    assert price(program_of(matrix_of((row, "a + b")), frame)) == expected


def test_first_matching_row_decides_even_when_undefined():
    failing = row_with("add_condition_quantity_in_range", 5, 6)
    program = program_of(matrix_of((failing, 1.0), (MatrixRow(), "unset"), (MatrixRow(), 3.0)))
    assert price(program, demand(quantity=5)) == 1.0
    assert price(program, demand(quantity=1)) is UNDEFINED


def test_rows_match_on_all_their_conditions():
    row = MatrixRow()
    row.add_condition_quantity_in_range(1, 10)
    row.add_condition_attr_is("color", "red")
    program = program_of(matrix_of((row, 1.0), (MatrixRow(), 2.0)))
    assert price(program, demand(quantity=2, color="red")) == 1.0
    assert price(program, demand(quantity=2, color="blue")) == 2.0
    assert price(program, demand(quantity=20, color="red")) == 2.0


def test_empty_matrix_is_undefined_unless_inside_backtracking():
    program = program_of(MatrixProcedure())
    assert price(program) is UNDEFINED
    program.add_constant_procedure(2, 5.0)
    program.add_branching_procedure_with_quantity_pred(3, [(None, None, 1), (None, None, 2)], None, True)
    assert price(program) == 5.0


def test_rows_are_copied_into_the_matrix():
    row = row_with("add_variable", "x", 1)
    matrix = matrix_of((row, "x"))
    # Changing the row afterwards reaches no matrix it was given to.
    row.add_condition_quantity_is(99)
    row.add_variable("x", 2)
    other = matrix_of((row, "x"))
    assert price(program_of(matrix)) == 1.0
    assert price(program_of(other)) is UNDEFINED
    assert price(program_of(other), demand(quantity=99)) == 2.0


def test_rows_are_copied_into_the_program():
    matrix = matrix_of((row_with("add_condition_quantity_is", 2), 2.0))
    program = program_of(matrix)
    matrix.add_row(MatrixRow(), 3.0)
    # The same matrix under two indexes of one program, taken at different times.
    program.add_matrix_procedure(5, matrix)
    assert price(program, demand(quantity=1)) == 3.0
    program.add_identity_procedure(6, 1)
    assert price(program, demand(quantity=1)) is UNDEFINED
    assert price(program_of(matrix), demand(quantity=2)) == 2.0


def test_one_matrix_in_several_programs():
    matrix = matrix_of((MatrixRow(), "x"))
    first, second = program_of(matrix, {"x": 1}), program_of(matrix, {"x": 2})
    assert (price(first), price(second)) == (1.0, 2.0)
