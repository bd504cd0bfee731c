"""Small helpers shared by the tests of Program, MatrixRow and MatrixProcedure."""

import datetime

from solvane._lowlevel import Program, UnitaryDemand

JAN_1 = datetime.datetime(2024, 1, 1)
FEB_1 = datetime.datetime(2024, 2, 1)
MAR_1 = datetime.datetime(2024, 3, 1)

# What execute gives back for an undefined price: compared by identity.
UNDEFINED = object()


def demand(date=JAN_1, quantity=1.0, start_date=JAN_1, **attrs):
    return UnitaryDemand(date, quantity, start_date, attrs)


def price(program, demand_=None):
    return program.execute(demand() if demand_ is None else demand_, UNDEFINED)


def constant_program(*constants):
    """A program with `constants[i]` under index i; the last one is the entry point."""
    program = Program()
    for index, value in enumerate(constants):
        program.add_constant_procedure(index, value)
    return program


def formula_chain(depth, start=0.0):
    """A program that adds 1 to a constant `depth` times, one formula procedure each."""
    program = Program(depth + 1)
    program.add_constant_procedure(0, start)
    for index in range(1, depth + 1):
        program.add_formula_procedure(index, "#1 + 1", [index - 1])
    return program


class Boom(Exception):
    pass


class Raising:
    """An argument whose conversion (__index__ or __float__) raises Boom."""

    def __index__(self):
        raise Boom

    __float__ = __index__


class CallsBack:
    """An argument whose conversion (__index__ or __float__) first calls `callback`.

    The exception the callback raises, if any, is kept in `raised` and
    re-raised, so that the test sees both what the inner call met and what
    the outer call made of it."""

    def __init__(self, callback, value=0):
        self.callback = callback
        self.value = value
        self.raised = None

    def _call_back(self):
        try:
            self.callback()
        except BaseException as exception:
            self.raised = exception
            raise

    def __index__(self):
        self._call_back()
        return self.value

    def __float__(self):
        self._call_back()
        return float(self.value)


class CallingSequence:
    """A sequence (by __len__ and __getitem__) that calls `callback` before each item."""

    def __init__(self, callback, items):
        self.callback = callback
        self.items = list(items)

    def __len__(self):
        return len(self.items)

    def __getitem__(self, position):
        item = self.items[position]
        self.callback()
        return item


class CallingIteration(list):
    """A list whose iteration calls `callback` before each item."""

    def __init__(self, callback, items):
        super().__init__(items)
        self.callback = callback

    def __iter__(self):
        for item in list.__iter__(self):
            self.callback()
            yield item
