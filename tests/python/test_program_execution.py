"""Program.execute and Program.execute_many: what a price becomes in Python,
which sequences of demands are taken, and what is refused."""

import math
import os
import struct

import pytest

from program_helpers import UNDEFINED, constant_program, demand, price
from solvane._lowlevel import NullDemand, Program, UnitaryDemand


def numbered_program():
    """Prices a demand at its attribute n; undefined where it has none or n is not a number."""
    program = Program()
    program.add_getattr_procedure(0, "n")
    return program


def numbered(count):
    return [demand(n=i) for i in range(count)]


@pytest.mark.parametrize("value", [0.0, -0.0, 1.5, -1e308, 5e-324, math.inf, -math.inf, math.nan])
def test_prices_come_back_as_the_same_float(value):
    program = constant_program(value)
    for answer in [price(program), *program.execute_many([demand(), demand()], UNDEFINED)]:
        assert type(answer) is float
        assert struct.pack("<d", answer) == struct.pack("<d", value)


@pytest.mark.parametrize("undefined", [None, UNDEFINED, 0, "", [], float("nan")], ids=repr)
def test_undefined_prices_are_the_callers_object(undefined):
    program = Program()
    program.add_undefined_procedure(0, "why")
    assert program.execute(demand(), undefined) is undefined
    answers = program.execute_many([demand()] * 5, undefined)
    assert len(answers) == 5 and all(answer is undefined for answer in answers)


def test_empty_program_prices_nothing():
    program = Program()
    assert program.execute(demand(), None) is None
    assert program.execute_many([demand(), demand()], UNDEFINED) == [UNDEFINED, UNDEFINED]
    assert program.execute_many([], UNDEFINED) == []


def test_entries_keep_input_order_across_many_demands():
    # Enough demands for every worker of the pool to take several.
    count = 64 * (os.cpu_count() or 1) + 3
    demands = numbered(count) + [demand(), demand(n="text")]
    answers = numbered_program().execute_many(demands, UNDEFINED)
    assert answers[:count] == [float(i) for i in range(count)]
    assert answers[count] is UNDEFINED and answers[count + 1] is UNDEFINED


class Demands:
    """A sequence by the sequence protocol alone: __len__ and __getitem__."""

    def __init__(self, items, length=None):
        self.items = items
        self.length = length

    def __len__(self):
        if isinstance(self.length, BaseException):
            raise self.length
        return len(self.items) if self.length is None else self.length

    def __getitem__(self, position):
        return self.items[position]


@pytest.mark.parametrize(
    "make",
    [tuple, list, Demands, lambda items: Demands(items, length=ValueError("no length")),
     lambda items: Demands(items, length=10**6), lambda items: Demands(items, length=0)],
    ids=["tuple", "list", "sequence-protocol", "length-raises", "length-too-large", "length-too-small"],
)
def test_any_sequence_of_demands(make):
    # The length only sizes the copy ahead; the items are what iteration gives.
    first, second = demand(n=1), demand(n=2)
    answers = numbered_program().execute_many(make([first, second, first]), UNDEFINED)
    assert answers == [1.0, 2.0, 1.0]


class Unreadable:
    def __len__(self):
        return 1

    def __getitem__(self, position):
        raise TypeError("cannot read item")


class Broken:
    def __len__(self):
        return 1

    def __getitem__(self, position):
        raise KeyError("broken")


@pytest.mark.parametrize(
    ("demands", "error", "message"),
    [
        ("ab", TypeError,
         "argument 'demands': 'str' object cannot be converted to 'Sequence': a text is not taken as a sequence"),
        ((d for d in [demand()]), TypeError, "argument 'demands': 'generator' object cannot be converted to 'Sequence'"),
        (iter([demand()]), TypeError, "argument 'demands': 'list_iterator' object cannot be converted to 'Sequence'"),
        ({demand()}, TypeError, "argument 'demands': 'set' object cannot be converted to 'Sequence'"),
        ({"a": demand()}, TypeError, "argument 'demands': 'dict' object cannot be converted to 'Sequence'"),
        (None, TypeError, "argument 'demands': 'NoneType' object cannot be converted to 'Sequence'"),
        (demand(), TypeError, "argument 'demands': 'UnitaryDemand' object cannot be converted to 'Sequence'"),
        (b"ab", TypeError, "argument 'demands': 'int' object cannot be converted to 'UnitaryDemand'"),
        (range(3), TypeError, "argument 'demands': 'int' object cannot be converted to 'UnitaryDemand'"),
        ([demand(), NullDemand()], TypeError,
         "argument 'demands': 'NullDemand' object cannot be converted to 'UnitaryDemand'"),
        ([demand(), [demand()]], TypeError, "argument 'demands': 'list' object cannot be converted to 'UnitaryDemand'"),
        (Unreadable(), TypeError, "argument 'demands': cannot read item"),
        (Broken(), KeyError, "'broken'"),
    ],
)
def test_execute_many_refusals(demands, error, message):
    with pytest.raises(error) as raised:
        numbered_program().execute_many(demands, UNDEFINED)
    assert type(raised.value) is error and str(raised.value) == message


@pytest.mark.parametrize(
    ("call", "message"),
    [
        (lambda p: p.execute(NullDemand(), None), "argument 'demand': 'NullDemand' object cannot be converted to 'UnitaryDemand'"),
        (lambda p: p.execute(UnitaryDemand, None), "argument 'demand': 'type' object cannot be converted to 'UnitaryDemand'"),
        (lambda p: p.execute(demand()), "Program.execute() missing 1 required positional argument: 'undefined'"),
        (lambda p: p.execute(), "Program.execute() missing 2 required positional arguments: 'demand' and 'undefined'"),
        (lambda p: p.execute(demand(), None, None), "Program.execute() takes 2 positional arguments but 3 were given"),
        (lambda p: p.execute(demand(), None, demand=demand()), "Program.execute() got multiple values for argument 'demand'"),
        (lambda p: p.execute(demand(), default=None), "Program.execute() got an unexpected keyword argument 'default'"),
        (lambda p: p.execute_many([demand()]), "Program.execute_many() missing 1 required positional argument: 'undefined'"),
        (lambda p: p.execute_many("x", None, None), "Program.execute_many() takes 2 positional arguments but 3 were given"),
        (lambda p: p.execute_many(demand=[], undefined=None),
         "Program.execute_many() got an unexpected keyword argument 'demand'"),
    ],
)
def test_execute_refusals(call, message):
    with pytest.raises(TypeError) as raised:
        call(numbered_program())
    assert str(raised.value) == message


def test_keywords_bind_in_any_order():
    program = numbered_program()
    assert program.execute(undefined=None, demand=demand(n=3)) == 3.0
    assert program.execute(demand(n=3), undefined=None) == 3.0
    assert program.execute_many(undefined=None, demands=[demand(n=4)]) == [4.0]
    assert program.execute_many([demand()], undefined=UNDEFINED) == [UNDEFINED]


def test_pricing_changes_nothing():
    program = numbered_program()
    demands = numbered(3)
    program.execute_many(demands, None)
    program.execute(demands[0], None)
    assert program.procedure_index == 0
    program.add_identity_procedure(1, 0)
    assert [d.attr("n") for d in demands] == [0.0, 1.0, 2.0]
