"""A plain model of what a pricing program computes for one demand.

It follows the evaluation rules literally and recursively, with frames as
dictionaries and the backtracking signal as a value; the engine compiles
procedures into steps and evaluates them without recursion. Python never sees
why a result is undefined, so the model keeps no messages: an outcome is a
float, UNDEFINED or SIGNAL.

Procedures, predicates, conditions and formula nodes are tuples whose first
item names their kind; attribute values are tuples too (see `typed`).
"""

import datetime
import math

from solvane._lowlevel import ExternalObject, float_round

UNDEFINED = "undefined"
SIGNAL = "backtrack"

# The order of the attribute value kinds: numbers, texts, durations, date-times, references.
NUMBER, TEXT, DURATION, DATETIME, REFERENCE = range(5)


def typed(value):
    """The attribute value a Python object converts to, as (kind, payload...)."""
    if isinstance(value, tuple):
        name, ident = value
        return (REFERENCE, name.encode(), ident)
    if isinstance(value, ExternalObject):
        raise TypeError("the model takes references as (name, id) tuples")
    if isinstance(value, (int, float)):
        return (NUMBER, float(value))
    if isinstance(value, datetime.timedelta):
        return (DURATION, value)
    if isinstance(value, datetime.datetime):
        return (DATETIME, value)
    if isinstance(value, str):
        return (TEXT, value.encode())
    raise TypeError(f"no attribute value for {value!r}")


def compare(left, right):
    """-1, 0 or 1: kinds by position, then payloads; a NaN number equals every number."""
    if left[0] != right[0]:
        return -1 if left[0] < right[0] else 1
    a, b = left[1:], right[1:]
    if left[0] == NUMBER and (math.isnan(a[0]) or math.isnan(b[0])):
        return 0
    return (a > b) - (a < b)


class Demand:
    def __init__(self, date, quantity, start_date, attrs):
        self.date = date
        self.quantity = quantity
        self.start_date = start_date
        self.attrs = {name: typed(value) for name, value in attrs.items()}


def range_holds(x, lower, upper):
    return (lower is None or lower <= x) and (upper is None or x < upper)


def value_range_holds(x, lower, upper):
    return (lower is None or compare(lower, x) <= 0) and (upper is None or compare(x, upper) < 0)


def predicate_holds(predicate, demand):
    kind = predicate[0]
    if kind == "otherwise":
        return True
    if kind == "validity":
        return range_holds(demand.date, *predicate[1:])
    if kind == "execution":
        return range_holds(demand.start_date, *predicate[1:])
    if kind == "quantity":
        return range_holds(demand.quantity, *predicate[1:])
    attribute = demand.attrs.get(predicate[1])
    if attribute is None:
        return False
    if kind == "match":
        return compare(attribute, predicate[2]) == 0
    assert kind == "range"
    return value_range_holds(attribute, *predicate[2:])


def condition_holds(condition, demand):
    """A matrix condition: the three equality tests, else the predicate of the same shape."""
    kind = condition[0]
    if kind == "date_is":
        return demand.date == condition[1]
    if kind == "start_is":
        return demand.start_date == condition[1]
    if kind == "quantity_is":
        return abs(condition[1] - demand.quantity) < 1e-9
    return predicate_holds(condition, demand)


def divide(a, b):
    if b != 0 or math.isnan(b):
        return a / b
    if a == 0 or math.isnan(a):
        return math.nan
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


OPERATIONS = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "*": lambda a, b: a * b, "/": divide}


def ceil(x):
    if not math.isfinite(x) or x == int(x):
        return x
    return math.copysign(float(math.ceil(x)), x)


def floor(x):
    if not math.isfinite(x) or x == int(x):
        return x
    return float(math.floor(x))


class Model:
    """A program: procedures by index and the entry point, the last one added."""

    def __init__(self):
        self.procedures = {}
        self.entry = 0

    def add(self, index, procedure):
        self.procedures[index] = procedure
        self.entry = index

    def copy(self):
        copied = Model()
        copied.procedures = dict(self.procedures)
        copied.entry = self.entry
        return copied

    def price(self, demand):
        if self.entry not in self.procedures:
            return UNDEFINED
        outcome = self.evaluate(self.entry, demand, {}, 0)
        assert outcome is not SIGNAL
        return outcome

    def evaluate(self, index, demand, env, level):
        procedure = self.procedures[index]
        kind = procedure[0]
        if kind == "constant":
            return procedure[1]
        if kind == "undefined":
            return UNDEFINED
        if kind == "attribute":
            value = demand.attrs.get(procedure[1])
            return value[1] if value is not None and value[0] == NUMBER else UNDEFINED
        if kind == "variable":
            return env.get(procedure[1], procedure[2])
        if kind == "identity":
            return self.evaluate(procedure[1], demand, env, level)
        if kind in ("ceil", "floor", "round"):
            outcome = self.evaluate(procedure[-1], demand, env, level)
            if not isinstance(outcome, float):
                return outcome
            if kind == "ceil":
                return ceil(outcome)
            if kind == "floor":
                return floor(outcome)
            return float_round(outcome, procedure[1], procedure[2])
        if kind == "setenv":
            return self.evaluate(procedure[2], demand, {**env, **procedure[1]}, level)
        if kind == "setfallback":
            return self.evaluate(procedure[2], demand, {**procedure[1], **env}, level)
        if kind == "formula":
            return self.formula(procedure[1], procedure[2], demand, env, level)
        if kind == "branching":
            return self.branching(procedure[1], procedure[2], demand, env, level)
        assert kind == "matrix"
        return self.matrix(procedure[1], demand, env, level)

    def branching(self, backtrack, branches, demand, env, level):
        if not backtrack:
            for predicate, target in branches:
                if predicate_holds(predicate, demand):
                    return self.evaluate(target, demand, env, level)
            return UNDEFINED
        level += 1
        for predicate, target in branches:
            if predicate_holds(predicate, demand):
                outcome = self.evaluate(target, demand, env, level)
                if outcome is not SIGNAL:
                    return outcome
        return SIGNAL if level > 1 else UNDEFINED

    def matrix(self, rows, demand, env, level):
        for conditions, variables, defaults, result in rows:
            if all(condition_holds(condition, demand) for condition in conditions):
                if isinstance(result, float):
                    return result
                return self.formula(result, [], demand, {**dict(defaults), **env, **dict(variables)}, level)
        return SIGNAL if level > 0 else UNDEFINED

    def formula(self, node, procedures, demand, env, level):
        kind = node[0]
        if kind == "number":
            return node[1]
        if kind == "variable":
            return env.get(node[1], UNDEFINED)
        if kind == "reference":
            if node[1] > len(procedures):
                return UNDEFINED
            return self.evaluate(procedures[node[1] - 1], demand, env, level)
        if kind == "negation":
            outcome = self.formula(node[1], procedures, demand, env, level)
            return -outcome if isinstance(outcome, float) else outcome
        left = self.formula(node[2], procedures, demand, env, level)
        if left is SIGNAL:
            return left
        right = self.formula(node[3], procedures, demand, env, level)
        if right is SIGNAL:
            return right
        if left is UNDEFINED or right is UNDEFINED:
            return UNDEFINED
        return OPERATIONS[node[1]](left, right)
