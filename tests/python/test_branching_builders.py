"""The five branching builders of Program: positional-only binding, branch
tuples, open bounds, the fallback branch, backtracking, and the order in
which faults are reported."""

import collections
import datetime
import math

import pytest

from program_helpers import FEB_1, JAN_1, MAR_1, UNDEFINED, Boom, Raising, constant_program, demand, price
from solvane._lowlevel import ExternalObject, MatrixProcedure

METHODS = {
    "validity": "add_branching_procedure_with_validity_pred",
    "execution": "add_branching_procedure_with_execution_pred",
    "quantity": "add_branching_procedure_with_quantity_pred",
    "match": "add_branching_procedure_with_match_attr_pred",
    "range": "add_branching_procedure_with_attr_in_range_pred",
}

# A branch tuple of each form whose test holds for demand(), leading to procedure 0.
HOLDING = {
    "validity": (None, FEB_1, 0),
    "execution": (JAN_1, None, 0),
    "quantity": (None, 5, 0),
    "match": ("size", 3, 0),
    "range": ("size", None, None, 0),
}


def base_program():
    """Constants 10, 20 and 30 under 0, 1 and 2; a matrix without rows under 3; entry point 2."""
    program = constant_program(10.0, 20.0)
    program.add_matrix_procedure(3, MatrixProcedure())
    program.add_constant_procedure(2, 30.0)
    return program


def add(program, kind, *arguments, **keywords):
    return getattr(program, METHODS[kind])(*arguments, **keywords)


@pytest.mark.parametrize("kind", METHODS)
@pytest.mark.parametrize(
    ("arguments", "keywords", "message"),
    [
        ((9, [], None), {"backtrack": False}, "got some positional-only arguments passed as keyword arguments: 'backtrack'"),
        ((), {"index": 9}, "got some positional-only arguments passed as keyword arguments: 'index'"),
        ((), {"branches": [], "index": 9},
         "got some positional-only arguments passed as keyword arguments: 'branches' and 'index'"),
        ((), {"index": 9, "nope": 1}, "got an unexpected keyword argument 'nope'"),
        ((9, [], None), {}, "missing 1 required positional argument: 'backtrack'"),
        ((9,), {}, "missing 3 required positional arguments: 'branches', 'otherwise_procedure', and 'backtrack'"),
        ((9, [], None, False, 1), {}, "takes 4 positional arguments but 5 were given"),
        ((9, [], None, False), {"index": 9}, "got some positional-only arguments passed as keyword arguments: 'index'"),
    ],
)
def test_binding_is_positional_only(kind, arguments, keywords, message):
    program = base_program()
    with pytest.raises(TypeError) as raised:
        add(program, kind, *arguments, **keywords)
    assert str(raised.value) == f"Program.{METHODS[kind]}() {message}"
    assert program.procedure_index == 2


Pair = collections.namedtuple("Pair", "low high target")
TZ = datetime.timezone.utc

REFUSED = [
    # (kind, index, branches, otherwise, backtrack, error, message)
    ("quantity", -1, "x", None, 1, OverflowError, "can't convert negative int to unsigned"),
    ("quantity", "9", [], None, False, TypeError, "argument 'index': 'str' object cannot be interpreted as an integer"),
    ("quantity", 9, "ab", None, False, TypeError,
     "argument 'branches': 'str' object cannot be converted to 'Sequence': a text is not taken as a sequence"),
    ("quantity", 9, {(1, 2, 0)}, None, False, TypeError, "argument 'branches': 'set' object cannot be converted to 'Sequence'"),
    ("quantity", 9, (b for b in []), None, False, TypeError,
     "argument 'branches': 'generator' object cannot be converted to 'Sequence'"),
    ("quantity", 9, 5, None, False, TypeError, "argument 'branches': 'int' object cannot be converted to 'Sequence'"),
    ("quantity", 9, [[1, 2, 0]], None, False, TypeError, "argument 'branches': 'list' object cannot be converted to 'tuple'"),
    ("quantity", 9, [(1, 0)], None, False, ValueError, "expected tuple of length 3, but got tuple of length 2"),
    ("quantity", 9, [(1, 2, 3, 0)], None, False, ValueError, "expected tuple of length 3, but got tuple of length 4"),
    ("range", 9, [("size", 1, 0)], None, False, ValueError, "expected tuple of length 4, but got tuple of length 3"),
    ("match", 9, [()], None, False, ValueError, "expected tuple of length 3, but got tuple of length 0"),
    # Conversion stops at the first failing element: the second tuple is never read.
    ("quantity", 9, [(1, "2", 0), (Raising(), None, 0)], None, False, TypeError,
     "argument 'branches': must be real number, not str"),
    ("quantity", 9, [(None, None, 0), (Raising(), None, 0)], None, False, Boom, ""),
    ("quantity", 9, [(None, None, -1)], None, False, OverflowError, "can't convert negative int to unsigned"),
    ("quantity", 9, [(None, None, 1.0)], None, False, TypeError,
     "argument 'branches': 'float' object cannot be interpreted as an integer"),
    ("validity", 9, [(JAN_1.date(), None, 0)], None, False, TypeError,
     "argument 'branches': 'date' object cannot be converted to 'datetime'"),
    ("execution", 9, [(None, "2024-01-01", 0)], None, False, TypeError,
     "argument 'branches': 'str' object cannot be converted to 'datetime'"),
    ("validity", 9, [(JAN_1.replace(tzinfo=TZ), None, 0)], None, False, ValueError, "Cannot pass a tz-aware datetime"),
    ("execution", 9, [(None, JAN_1.replace(fold=1), 0)], None, False, ValueError, "Cannot pass a folded datetime"),
    ("match", 9, [(1, 1, 0)], None, False, TypeError, "argument 'branches': 'int' object cannot be converted to 'str'"),
    ("match", 9, [("size", None, 0)], None, False, TypeError,
     "argument 'branches': Invalid type as typed value in programs 'NoneType'"),
    ("match", 9, [("size", ["a", 1], 0)], None, False, TypeError,
     "argument 'branches': Invalid type as typed value in programs 'list'"),
    ("match", 9, [("size", ("a", 1, 2), 0)], None, False, ValueError, "Expected a tuple with exactly two items"),
    ("range", 9, [("size", JAN_1.date(), None, 0)], None, False, TypeError,
     "argument 'branches': Invalid type as typed value in programs 'date'"),
    ("range", 9, [("size", None, 2**1100, 0)], None, False, OverflowError, "int too large to convert to float"),
    ("quantity", 9, [], "0", False, TypeError,
     "argument 'otherwise_procedure': 'str' object cannot be interpreted as an integer"),
    ("quantity", 9, [], -1, 1, OverflowError, "can't convert negative int to unsigned"),
    ("quantity", 9, [], None, 1, TypeError, "argument 'backtrack': 'int' object cannot be converted to 'bool'"),
    ("quantity", 9, [], None, 0, TypeError, "argument 'backtrack': 'int' object cannot be converted to 'bool'"),
    ("quantity", 9, [], None, None, TypeError, "argument 'backtrack': 'NoneType' object cannot be converted to 'bool'"),
    # Then the table: the first missing index in branch order, the fallback last, then a taken index.
    ("quantity", 2, [(None, None, 7), (None, None, 8)], 9, False, ValueError, "Missing procedure index 7"),
    ("quantity", 2, [(None, None, 0), (None, None, 8)], 9, True, ValueError, "Missing procedure index 8"),
    ("quantity", 2, [(None, None, 0)], 9, False, ValueError, "Missing procedure index 9"),
    ("match", 9, [("size", 1, 9)], None, False, ValueError, "Missing procedure index 9"),
    ("validity", 2, [(None, None, 0)], 1, True, ValueError, "Duplicated procedure index: 2"),
    ("range", 0, [], None, False, ValueError, "Duplicated procedure index: 0"),
]


@pytest.mark.parametrize(("kind", "index", "branches", "otherwise", "backtrack", "error", "message"), REFUSED)
def test_refusals_report_the_first_fault_and_change_nothing(kind, index, branches, otherwise, backtrack, error,
                                                             message):
    program = base_program()
    with pytest.raises(error) as raised:
        add(program, kind, index, branches, otherwise, backtrack)
    assert type(raised.value) is error
    assert str(raised.value) == message
    assert program.procedure_index == 2
    assert price(program) == 30.0
    add(program, kind, 9, [], 1, False)
    assert price(program) == 20.0


@pytest.mark.parametrize("kind", METHODS)
@pytest.mark.parametrize("backtrack", [False, True])
def test_empty_branches(kind, backtrack):
    program = base_program()
    add(program, kind, 9, [], None, backtrack)
    assert program.procedure_index == 9
    assert price(program) is UNDEFINED
    add(program, kind, 10, (), 1, backtrack)
    assert price(program) == 20.0


@pytest.mark.parametrize("kind", METHODS)
@pytest.mark.parametrize("backtrack", [False, True])
def test_fallback_comes_after_every_branch(kind, backtrack):
    program = base_program()
    add(program, kind, 9, [HOLDING[kind]], 1, backtrack)
    assert price(program, demand(size=3)) == 10.0
    # The demand below fails every test, so only the fallback is left.
    assert price(program, demand(date=MAR_1, quantity=10, start_date=datetime.datetime(2000, 1, 1))) == 20.0


def test_branch_tuples_may_be_tuple_subclasses_in_any_sequence():
    program = base_program()
    add(program, "quantity", 9, (Pair(None, 2, 0), Pair(2, None, 1)), None, False)
    assert price(program, demand(quantity=1)) == 10.0
    assert price(program, demand(quantity=2)) == 20.0


@pytest.mark.parametrize(
    ("kind", "tuples", "holds", "fails"),
    [
        # Ranges are half-open; None leaves a side open; integer bounds are floats.
        ("validity", [(JAN_1, FEB_1, 0)],
         [demand(date=JAN_1), demand(date=datetime.datetime(2024, 1, 31, 23, 59, 59, 999999))],
         [demand(date=FEB_1), demand(date=datetime.datetime(2023, 12, 31))]),
        ("validity", [(FEB_1, FEB_1, 0)], [], [demand(date=FEB_1)]),
        ("validity", [(None, FEB_1, 0)], [demand(date=datetime.datetime(1, 1, 1))], [demand(date=MAR_1)]),
        ("execution", [(FEB_1, None, 0)], [demand(date=JAN_1, start_date=MAR_1)], [demand(date=MAR_1, start_date=JAN_1)]),
        ("quantity", [(1, 10, 0)], [demand(quantity=1), demand(quantity=9.999)],
         [demand(quantity=10), demand(quantity=0.5), demand(quantity=math.nan)]),
        ("quantity", [(None, 10, 0)], [demand(quantity=-5)], [demand(quantity=math.inf)]),
        ("quantity", [(0, None, 0)], [demand(quantity=1e300)], [demand(quantity=-1)]),
        ("quantity", [(None, None, 0)], [demand(quantity=math.nan)], []),
        ("quantity", [(math.nan, None, 0)], [], [demand(quantity=1)]),
        ("match", [("size", 1, 0)], [demand(size=1.0), demand(size=True)], [demand(size="1"), demand(), demand(Size=1)]),
        ("match", [("size", math.nan, 0)], [demand(size=-7)], [demand(size="x"), demand()]),
        ("match", [("ref", ("a", 1), 0)], [demand(ref=ExternalObject("a", 1)), demand(ref=("a", 1))], [demand(ref=("a", 2))]),
        ("match", [("size", datetime.timedelta(hours=1), 0)], [demand(size=datetime.timedelta(seconds=3600))],
         [demand(size=datetime.timedelta(hours=2))]),
        ("range", [("size", 0, 10, 0)], [demand(size=0), demand(size=9.5)], [demand(size="5"), demand(size=10), demand()]),
        ("range", [("size", 0, None, 0)], [demand(size="text"), demand(size=JAN_1)], [demand(size=-1)]),
        ("range", [("size", None, None, 0)], [demand(size="x"), demand(size=("a", 1))], [demand()]),
        ("range", [("size", "a", "b", 0)], [demand(size="a"), demand(size="aa")], [demand(size="b"), demand(size="Z")]),
        ("range", [("size", ("a", 2), ("a", 10), 0)], [demand(size=("a", 5))], [demand(size=("a", 10)), demand(size=("B", 5))]),
    ],
)
def test_each_predicate_through_execute(kind, tuples, holds, fails):
    program = base_program()
    add(program, kind, 9, tuples, None, False)
    assert [price(program, d) for d in holds] == [10.0] * len(holds)
    assert [price(program, d) for d in fails] == [UNDEFINED] * len(fails)


def test_the_first_holding_branch_decides():
    program = base_program()
    add(program, "quantity", 9, [(5, None, 0), (None, None, 1), (None, None, 2)], 2, False)
    assert price(program, demand(quantity=6)) == 10.0
    assert price(program, demand(quantity=1)) == 20.0


def test_backtracking_tries_the_next_branch_where_plain_branching_stops():
    program = base_program()
    # Procedure 3 is a matrix without rows: undefined alone, a backtrack inside a backtracking branch.
    add(program, "quantity", 9, [(None, None, 3), (None, None, 0)], None, False)
    assert price(program) is UNDEFINED
    add(program, "quantity", 10, [(None, None, 3), (None, None, 0)], None, True)
    assert price(program) == 10.0
    # Plain branching lets the signal through to the backtracking branch above it.
    add(program, "validity", 11, [(None, None, 9)], None, False)
    add(program, "execution", 12, [(None, None, 11)], 1, True)
    assert price(program) == 20.0
    # An inner backtracking procedure that runs out signals the outer one.
    add(program, "match", 13, [("size", 3, 3)], None, True)
    add(program, "range", 14, [("size", None, None, 13), ("size", None, None, 2)], None, True)
    assert price(program, demand(size=3)) == 30.0
    add(program, "quantity", 15, [(None, None, 13)], None, True)
    assert price(program, demand(size=3)) is UNDEFINED


def test_undefined_branch_outcome_does_not_backtrack():
    program = base_program()
    program.add_undefined_procedure(8, "no price")
    add(program, "quantity", 9, [(None, None, 8), (None, None, 0)], None, True)
    assert price(program) is UNDEFINED


def test_a_branch_cannot_name_its_own_new_index():
    program = base_program()
    with pytest.raises(ValueError, match="^Missing procedure index 9$"):
        add(program, "quantity", 9, [(None, None, 9)], None, False)
    with pytest.raises(ValueError, match="^Missing procedure index 9$"):
        add(program, "quantity", 9, [], 9, True)
    assert program.procedure_index == 2


def test_branch_tuples_are_read_not_kept():
    program = base_program()
    branches = [(None, 5, 0)]
    add(program, "quantity", 9, branches, None, False)
    branches.append((None, None, 1))
    assert price(program, demand(quantity=6)) is UNDEFINED
