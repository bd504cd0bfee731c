"""Random programs and demands, built through the module and the model alike.

`RandomProgram` adds procedures of every kind through the builder methods and
records each in a `pricing_model.Model`; now and then it makes a call that
must fail instead, checks the exception's type and text, and checks that the
program kept its entry point. Values come from small pools so that predicates
and matrix conditions both hold and fail often.
"""

import datetime
import math

import pricing_model as model
from solvane._lowlevel import ExternalObject, MatrixProcedure, MatrixRow, Program, UnitaryDemand

DATES = [datetime.datetime(2024, 1, 1), datetime.datetime(2024, 1, 31, 23, 59, 59, 999999),
         datetime.datetime(2024, 2, 1), datetime.datetime(2023, 6, 15, 12), datetime.datetime(1970, 1, 1)]
QUANTITIES = [0.0, 1e-9, 1.0, 2.0, 2.0000000001, 2.000000001, 2.5, 5, 10.0, -1.0, 1e-10, math.nan, math.inf]
NUMBERS = [0.0, -0.0, 1.0, 2.5, -3.75, 7, True, 1e300, math.nan, math.inf, -math.inf, 0.125]
ATTRIBUTE_NAMES = ["size", "color", "ref", "Size"]
VARIABLE_NAMES = ["x", "y", "z", "unit price"]
ROUNDING_METHODS = ["UP", "DOWN", "HALF-UP"]

# Attribute values as the module gets them; references go in as (name, id)
# tuples or as ExternalObject instances, which the model reads alike.
VALUES = [1, 2.5, 0.0, -1, math.nan, 10, "a", "Z", "\u00e9", "", datetime.timedelta(hours=1),
          datetime.timedelta(days=-1, microseconds=5), datetime.datetime(2024, 1, 1), ("a", 2), ("a", 10), ("B", 1)]

# Formula texts that do not parse, with the parser's message for each.
OPERANDS = ('["\\"(\\"", "\\"-\\"", "\\"[^\\"]+\\"", "#[1-9][0-9]*", "\'[^\']+\'", "[A-Za-z][A-Za-z0-9_]*", '
            '"$[1-9][0-9]*", "[0-9]+([.][0-9]+)?([Ee][+-]?[0-9]+)?"]')
OPERATORS = '["\\"*\\"", "\\"+\\"", "\\"-\\"", "\\"/\\""]'
PARSE_ERRORS = {
    "": "UnexpectedEnd { location: 0, expected: " + OPERANDS + " }",
    "1 +": "UnexpectedEnd { location: 3, expected: " + OPERANDS + " }",
    "1 2": 'UnexpectedToken { token: (2, 5, "2", 3), expected: ' + OPERATORS + " }",
    "1)": 'UnexpectedToken { token: (1, 7, ")", 2), expected: [] }',
    "a.b": "UnmatchedInput { location: 1 }",
}


def as_argument(rng, value):
    """The object to pass for a pool value: references sometimes as ExternalObject."""
    if isinstance(value, tuple) and rng.getrandbits(1):
        return ExternalObject(*value)
    return value


def random_demand(rng):
    """A UnitaryDemand and its model."""
    names = rng.sample(ATTRIBUTE_NAMES, rng.randint(0, len(ATTRIBUTE_NAMES)))
    attrs = {name: rng.choice(VALUES) for name in names}
    fields = (rng.choice(DATES), rng.choice(QUANTITIES), rng.choice(DATES))
    demand = UnitaryDemand(*fields, {name: as_argument(rng, value) for name, value in attrs.items()})
    return demand, model.Demand(*fields, attrs)


# Formula precedence: sums bind loosest, then products, then factors.
SUM, PRODUCT, FACTOR = 1, 2, 3
PRECEDENCE = {"+": SUM, "-": SUM, "*": PRODUCT, "/": PRODUCT}


def random_formula(rng, references):
    """(text, node): a formula over the variables and references #1 to #`references`."""
    text, node, _ = _formula(rng, references, rng.randint(0, 3))
    return text, node


def _formula(rng, references, depth):
    choice = rng.random()
    if depth == 0 or choice < 0.3:
        return _leaf(rng, references)
    if choice < 0.4:
        text, node, precedence = _formula(rng, references, depth - 1)
        return "-" + _wrapped(rng, text, precedence < FACTOR), ("negation", node), FACTOR
    operator = rng.choice("+-*/")
    precedence = PRECEDENCE[operator]
    left, left_node, left_precedence = _formula(rng, references, depth - 1)
    right, right_node, right_precedence = _formula(rng, references, depth - 1)
    blank = rng.choice(["", " "])
    text = (_wrapped(rng, left, left_precedence < precedence) + blank + operator + blank
            + _wrapped(rng, right, right_precedence <= precedence))
    return text, ("binary", operator, left_node, right_node), precedence


def _wrapped(rng, text, needed):
    return f"({text})" if needed or rng.random() < 0.1 else text


def _leaf(rng, references):
    choice = rng.random()
    if choice < 0.35:
        text = rng.choice(["0", "1", "2", "2.5", "10", "1e3", "0.1", "3E-2", "007"])
        return text, ("number", float(text)), FACTOR
    if choice < 0.7 or references == 0:
        name = rng.choice(VARIABLE_NAMES)
        text = name if " " not in name else rng.choice(["'{}'", '"{}"']).format(name)
        return text, ("variable", name), FACTOR
    # One past the list now and then: that reference prices as undefined.
    number = rng.randint(1, references + 1)
    return f"{rng.choice('#$')}{number}", ("reference", number), FACTOR


class RandomProgram:
    """A Program and its model, grown by random builder calls."""

    def __init__(self, rng, capacity=None):
        self.rng = rng
        self.program = Program(capacity)
        self.model = model.Model()
        self.snapshots = []
        self.open_matrix = None

    # Indexes -------------------------------------------------------------

    def existing(self):
        """An index in the program, often one of the latest so that procedures nest deeply."""
        indexes = list(self.model.procedures)
        if not indexes:
            return None
        return self.rng.choice(indexes[-3:] if self.rng.random() < 0.6 else indexes)

    def free(self):
        while True:
            index = self.rng.randrange(4 * len(self.model.procedures) + 8)
            if index not in self.model.procedures:
                return index

    # Building ------------------------------------------------------------

    def grow(self, count):
        for _ in range(count):
            if self.rng.random() < 0.15:
                self.failing_call()
            else:
                self.add_one()
            if self.rng.random() < 0.05:
                self.snapshots.append((self.program.copy(), self.model.copy()))

    def add_one(self):
        makers = [self.constant, self.undefined, self.attribute, self.variable, self.matrix]
        if self.model.procedures:
            makers += [self.identity, self.ceil_or_floor, self.round, self.environment, self.environment, self.formula,
                       self.formula, self.branching, self.branching, self.branching]
        name, arguments, procedure = self.rng.choice(makers)()
        index = self.free()
        getattr(self.program, name)(index, *arguments)
        self.model.add(index, procedure)
        assert self.program.procedure_index == index

    def constant(self):
        value = self.rng.choice(NUMBERS)
        return "add_constant_procedure", (value,), ("constant", float(value))

    def undefined(self):
        return "add_undefined_procedure", (self.rng.choice([None, "no price", ""]),), ("undefined",)

    def attribute(self):
        name = self.rng.choice(ATTRIBUTE_NAMES)
        return "add_getattr_procedure", (name,), ("attribute", name)

    def variable(self):
        name, default = self.rng.choice(VARIABLE_NAMES), self.rng.choice(NUMBERS)
        return "add_varname_procedure", (name, default), ("variable", name, float(default))

    def identity(self):
        proc = self.existing()
        return "add_identity_procedure", (proc,), ("identity", proc)

    def ceil_or_floor(self):
        kind, proc = self.rng.choice(["ceil", "floor"]), self.existing()
        return f"add_{kind}_procedure", (proc,), (kind, proc)

    def round(self):
        digits, method, proc = self.rng.choice([0, 1, 2, 3, 255]), self.rng.choice(ROUNDING_METHODS), self.existing()
        return "add_round_procedure", (digits, method, proc), ("round", digits, method, proc)

    def environment(self):
        kind = self.rng.choice(["setenv", "setfallback"])
        names = self.rng.sample(VARIABLE_NAMES, self.rng.randint(0, 3))
        bindings = {name: self.rng.choice(NUMBERS) for name in names}
        proc = self.existing()
        modelled = {name: float(value) for name, value in bindings.items()}
        return f"add_{kind}_procedure", (bindings, proc), (kind, modelled, proc)

    def formula(self):
        procedures = [self.existing() for _ in range(self.rng.randint(0, 3))]
        text, node = random_formula(self.rng, len(procedures))
        container = self.rng.choice([list, tuple])
        return "add_formula_procedure", (text, container(procedures)), ("formula", node, procedures)

    def predicate(self, kind):
        """(branch tuple head for the module, predicate for the model)."""
        rng = self.rng
        if kind in ("validity", "execution"):
            bounds = (rng.choice(DATES + [None]), rng.choice(DATES + [None]))
            return bounds, (kind, *bounds)
        if kind == "quantity":
            bounds = (rng.choice(QUANTITIES + [None, 3]), rng.choice(QUANTITIES + [None, 3]))
            return bounds, (kind, *(None if b is None else float(b) for b in bounds))
        name = rng.choice(ATTRIBUTE_NAMES)
        if kind == "match":
            value = rng.choice(VALUES)
            return (name, as_argument(rng, value)), ("match", name, model.typed(value))
        lower, upper = rng.choice(VALUES + [None]), rng.choice(VALUES + [None])
        head = (name, *(None if b is None else as_argument(rng, b) for b in (lower, upper)))
        return head, ("range", name, *(None if b is None else model.typed(b) for b in (lower, upper)))

    def branching(self):
        kind = self.rng.choice(["validity", "execution", "quantity", "match", "range"])
        method = {"validity": "validity_pred", "execution": "execution_pred", "quantity": "quantity_pred",
                  "match": "match_attr_pred", "range": "attr_in_range_pred"}[kind]
        tuples, branches = [], []
        for _ in range(self.rng.randint(0, 4)):
            head, predicate = self.predicate(kind)
            target = self.existing()
            tuples.append((*head, target))
            branches.append((predicate, target))
        otherwise = self.existing() if self.rng.random() < 0.5 else None
        if otherwise is not None:
            branches.append((("otherwise",), otherwise))
        backtrack = self.rng.random() < 0.5
        return (f"add_branching_procedure_with_{method}", (tuples, otherwise, backtrack),
                ("branching", backtrack, branches))

    def matrix_condition(self, row):
        """Adds a random condition to `row` and returns its model: a range or an
        attribute value condition is modelled by the predicate of the same test."""
        rng = self.rng
        kind = rng.choice(["validity", "date_is", "execution", "start_is", "quantity", "quantity_is", "range", "match"])
        if kind in ("validity", "execution"):
            arguments = (rng.choice(DATES), rng.choice(DATES))
        elif kind in ("date_is", "start_is"):
            arguments = (rng.choice(DATES),)
        elif kind == "quantity":
            arguments = (rng.choice(QUANTITIES), rng.choice(QUANTITIES))
        elif kind == "quantity_is":
            arguments = (rng.choice(QUANTITIES),)
        elif kind == "match":
            name, value = rng.choice(ATTRIBUTE_NAMES), rng.choice(VALUES)
            row.add_condition_attr_is(name, as_argument(rng, value))
            return ("match", name, model.typed(value))
        else:
            name, lower, upper = rng.choice(ATTRIBUTE_NAMES), rng.choice(VALUES), rng.choice(VALUES)
            row.add_condition_attr_in_range(name, as_argument(rng, lower), as_argument(rng, upper))
            return ("range", name, model.typed(lower), model.typed(upper))
        method = {"validity": "demand_date_in_range", "date_is": "demand_date_is", "execution": "start_date_in_range",
                  "start_is": "start_date_is", "quantity": "quantity_in_range", "quantity_is": "quantity_is"}[kind]
        getattr(row, f"add_condition_{method}")(*arguments)
        return (kind, *(float(a) if isinstance(a, (int, float)) else a for a in arguments))

    def matrix(self):
        """A MatrixProcedure of random rows. The matrix stays open for later
        additions, and a row stays open for more cells after it was added, so
        changes after each hand-over must not reach what was handed over."""
        rng = self.rng
        if self.open_matrix is None or rng.random() < 0.5:
            self.open_matrix = (MatrixProcedure(), [])
        matrix, rows = self.open_matrix
        row, conditions, variables, defaults = None, [], [], []
        for _ in range(rng.randint(0, 3)):
            if row is None or rng.random() < 0.7:
                row, conditions, variables, defaults = MatrixRow(), [], [], []
            for _ in range(rng.randint(0, 4)):
                choice = rng.random()
                if choice < 0.5:
                    conditions.append(self.matrix_condition(row))
                else:
                    name, value = rng.choice(VARIABLE_NAMES), rng.choice(NUMBERS)
                    (row.add_variable if choice < 0.75 else row.add_default)(name, value)
                    (variables if choice < 0.75 else defaults).append((name, float(value)))
            if rng.random() < 0.5:
                code = rng.choice(NUMBERS)
                result = float(code)
            else:
                code, result = random_formula(rng, 0)
            matrix.add_row(row, code)
            rows.append((list(conditions), list(variables), list(defaults), result))
        return "add_matrix_procedure", (matrix,), ("matrix", list(rows))

    # Failing calls -------------------------------------------------------

    def failing_call(self):
        """A builder call that must fail; the program must keep its entry point."""
        before = self.program.procedure_index
        name, arguments, error, message = self.rng.choice(self.failures())()
        try:
            getattr(self.program, name)(*arguments)
        except error as raised:
            assert type(raised) is error, (name, arguments, raised)
            assert str(raised) == message, (name, arguments, str(raised), message)
        else:
            raise AssertionError(f"{name}{arguments} did not raise {message!r}")
        assert self.program.procedure_index == before

    def failures(self):
        found = [self.missing_before_duplicated, self.parse_error_first, self.conversion_error_first]
        if self.model.procedures:
            found += [self.duplicated, self.missing_branch_target, self.bad_rounding_method]
        return found

    def duplicated(self):
        index = self.existing()
        name, arguments, _ = self.rng.choice([self.constant, self.identity, self.formula, self.branching])()
        return name, (index, *arguments), ValueError, f"Duplicated procedure index: {index}"

    def missing_before_duplicated(self):
        index = self.existing() if self.model.procedures else self.free()
        missing = self.free()
        kind = self.rng.choice(["identity", "ceil", "floor", "setenv", "formula"])
        if kind == "setenv":
            return "add_setenv_procedure", (index, {}, missing), ValueError, f"Missing procedure index {missing}"
        if kind == "formula":
            present = [p for p in [self.existing()] if p is not None]
            return ("add_formula_procedure", (index, "#1", present + [missing, missing + 1000]), ValueError,
                    f"Missing procedure index {missing}")
        return f"add_{kind}_procedure", (index, missing), ValueError, f"Missing procedure index {missing}"

    def parse_error_first(self):
        code = self.rng.choice(list(PARSE_ERRORS))
        index = self.existing() if self.model.procedures else self.free()
        return "add_formula_procedure", (index, code, [self.free()]), ValueError, PARSE_ERRORS[code]

    def bad_rounding_method(self):
        method = self.rng.choice(["half-up", "HALF_UP", " UP", "", "up"])
        return ("add_round_procedure", (self.existing(), 2, method, self.free()), ValueError,
                f"Invalid rounding method {method}")

    def missing_branch_target(self):
        first, second = self.free(), self.free() + 1000
        present = self.existing()
        branches = [(None, None, present), (1, None, first)]
        otherwise = self.rng.choice([second, present])
        return ("add_branching_procedure_with_quantity_pred", (self.free(), branches, otherwise, False), ValueError,
                f"Missing procedure index {first}")

    def conversion_error_first(self):
        """A bad argument before other faults (a taken index, a bad formula, a missing index)."""
        index = self.existing() if self.model.procedures else self.free()
        missing = self.free()
        return self.rng.choice([
            ("add_constant_procedure", (2.5, "1"), TypeError,
             "argument 'index': 'float' object cannot be interpreted as an integer"),
            ("add_constant_procedure", (index, "1"), TypeError, "argument 'value': must be real number, not str"),
            ("add_identity_procedure", (-1, missing), OverflowError, "can't convert negative int to unsigned"),
            ("add_formula_procedure", (index, "1 +", "12"), TypeError,
             "argument 'procedures': 'str' object cannot be converted to 'Sequence': a text is not taken as a sequence"),
            ("add_formula_procedure", (index, 5, [missing]), TypeError,
             "argument 'code': 'int' object cannot be converted to 'str'"),
            ("add_round_procedure", (index, 256, "bad", missing), OverflowError,
             "out of range integral type conversion attempted"),
            ("add_round_procedure", (index, 2, "bad", None), TypeError,
             "argument 'proc': 'NoneType' object cannot be interpreted as an integer"),
            ("add_setfallback_procedure", (index, {"x": "1"}, missing), TypeError,
             "argument 'environment': must be real number, not str"),
            ("add_setenv_procedure", (index, [("x", 1.0)], missing), TypeError,
             "argument 'environment': 'list' object cannot be converted to 'dict'"),
            ("add_getattr_procedure", (index, b"size"), TypeError,
             "argument 'attr': 'bytes' object cannot be converted to 'str'"),
            ("add_branching_procedure_with_quantity_pred", (index, [(None, None, missing), [1, 2, 3]], None, 1),
             TypeError, "argument 'branches': 'list' object cannot be converted to 'tuple'"),
            ("add_branching_procedure_with_attr_in_range_pred", (index, [("size", 1, missing)], None, 0), ValueError,
             "expected tuple of length 4, but got tuple of length 3"),
            ("add_branching_procedure_with_match_attr_pred", (index, [("size", None, missing)], None, False),
             TypeError, "argument 'branches': Invalid type as typed value in programs 'NoneType'"),
            ("add_branching_procedure_with_validity_pred", (index, [], missing, 1), TypeError,
             "argument 'backtrack': 'int' object cannot be converted to 'bool'"),
            ("add_undefined_procedure", (index,), TypeError,
             "Program.add_undefined_procedure() missing 1 required positional argument: 'title'"),
        ])

    # Checking ------------------------------------------------------------

    def demands(self, count):
        pairs = [random_demand(self.rng) for _ in range(count)]
        return [d for d, _ in pairs], [m for _, m in pairs]
