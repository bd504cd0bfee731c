"""Every use Python code can make of an instance that its class's constructor
never saw: made by `object.__new__` once the class's `__new__` is replaced.

`report(name)` runs in a child process (the replaced `__new__` stays for the
life of the process): it makes such an instance of the class `name`, tries
each use, releases it, and prints what each use raised as JSON.
"""

import gc
import json
from datetime import datetime

from solvane._lowlevel import ExternalObject, MatrixProcedure, MatrixRow, NullDemand, Program, UnitaryDemand

WHEN = datetime(2026, 1, 1)


class Reference(ExternalObject):
    """A Python subclass: its instances are allocated by the interpreter's own allocator."""


CLASSES = {cls.__name__: cls for cls in (Program, MatrixRow, MatrixProcedure, UnitaryDemand, NullDemand,
                                         ExternalObject, Reference)}

# Arguments that each method accepts: a call fails only for its receiver.
METHOD_ARGUMENTS = {
    Program: {
        "copy": lambda good: (),
        "add_identity_procedure": lambda good: (1, 0),
        "add_undefined_procedure": lambda good: (1, "title"),
        "add_constant_procedure": lambda good: (1, 1.0),
        "add_getattr_procedure": lambda good: (1, "a"),
        "add_varname_procedure": lambda good: (1, "x", 0.0),
        "add_formula_procedure": lambda good: (1, "1 + 2", []),
        "add_ceil_procedure": lambda good: (1, 0),
        "add_floor_procedure": lambda good: (1, 0),
        "add_round_procedure": lambda good: (1, 2, "HALF-UP", 0),
        "add_setenv_procedure": lambda good: (1, {"x": 1.0}, 0),
        "add_setfallback_procedure": lambda good: (1, {"x": 1.0}, 0),
        "add_branching_procedure_with_validity_pred": lambda good: (1, [(WHEN, WHEN, 0)], None, False),
        "add_branching_procedure_with_execution_pred": lambda good: (1, [(WHEN, WHEN, 0)], None, True),
        "add_branching_procedure_with_quantity_pred": lambda good: (1, [(0.0, 1.0, 0)], None, False),
        "add_branching_procedure_with_match_attr_pred": lambda good: (1, [("a", 1.0, 0)], 0, False),
        "add_branching_procedure_with_attr_in_range_pred": lambda good: (1, [("a", 0.0, 1.0, 0)], None, False),
        "add_matrix_procedure": lambda good: (1, good[MatrixProcedure]),
        "execute": lambda good: (good[UnitaryDemand], None),
        "execute_many": lambda good: ([good[UnitaryDemand]] * 3, None),
    },
    MatrixRow: {
        "add_condition_demand_date_in_range": lambda good: (WHEN, WHEN),
        "add_condition_demand_date_is": lambda good: (WHEN,),
        "add_condition_start_date_in_range": lambda good: (WHEN, WHEN),
        "add_condition_start_date_is": lambda good: (WHEN,),
        "add_condition_quantity_in_range": lambda good: (0.0, 1.0),
        "add_condition_quantity_is": lambda good: (1.0,),
        "add_condition_attr_in_range": lambda good: ("a", 0.0, 1.0),
        "add_condition_attr_is": lambda good: ("a", good[ExternalObject]),
        "add_variable": lambda good: ("x", 1.0),
        "add_default": lambda good: ("x", 1.0),
    },
    MatrixProcedure: {"add_row": lambda good: (good[MatrixRow], "1 + 2")},
    UnitaryDemand: {"attr": lambda good: ("a",), "replace_attr": lambda good: ("a", 1.0)},
    NullDemand: {},
    ExternalObject: {},
}

GETTERS = {Program: ["procedure_index"], UnitaryDemand: ["date"]}


def methods_of(cls):
    """The names of the instance methods that `cls` itself defines."""
    return {name for name, member in vars(cls).items()
            if type(member).__name__ == "method_descriptor" and not name.startswith("__")}


def working_instances():
    """An instance of each class, made by its constructor, with a value or two in it."""
    row = MatrixRow()
    row.add_variable("x", 2.0)
    matrix = MatrixProcedure()
    matrix.add_row(row, "x * 2")
    program = Program()
    program.add_constant_procedure(0, 1.0)
    return {
        Program: program,
        MatrixRow: row,
        MatrixProcedure: matrix,
        UnitaryDemand: UnitaryDemand(WHEN, 1.0, WHEN, {"a": 1.5}),
        ExternalObject: ExternalObject("res.partner", 7),
    }


def argument_uses(cls, bare, good):
    """Every place where an instance of `cls` can be an argument, with `bare` there."""
    program, demand = good[Program], good[UnitaryDemand]
    if cls is MatrixRow:
        return {"MatrixProcedure.add_row": lambda: MatrixProcedure().add_row(bare, 1.0)}
    if cls is MatrixProcedure:
        return {"Program.add_matrix_procedure": lambda: program.add_matrix_procedure(1, bare)}
    if cls in (UnitaryDemand, NullDemand):
        return {
            "Program.execute": lambda: program.execute(bare, None),
            "Program.execute_many": lambda: program.execute_many([demand, bare], None),
        }
    if issubclass(cls, ExternalObject):
        return {
            "UnitaryDemand attribute": lambda: UnitaryDemand(WHEN, 1.0, WHEN, {"a": bare}),
            "UnitaryDemand.replace_attr": lambda: demand.replace_attr("a", bare),
            "MatrixRow.add_condition_attr_is": lambda: MatrixRow().add_condition_attr_is("a", bare),
            "MatrixRow.add_condition_attr_in_range": lambda: MatrixRow().add_condition_attr_in_range("a", bare, 1.0),
            "Program match branch": lambda: program.add_branching_procedure_with_match_attr_pred(
                1, [("a", bare, 0)], None, False),
            "Program range branch": lambda: program.add_branching_procedure_with_attr_in_range_pred(
                1, [("a", good[ExternalObject], bare, 0)], None, True),
            "compared, left": lambda: bare == good[ExternalObject],
            "compared, right": lambda: good[ExternalObject] != bare,
            "compared with itself": lambda: bare == bare,
            "ordered": lambda: bare < good[ExternalObject],
        }
    return {}


def uses(cls, bare, good):
    """Each method and getter called on `bare`, and each argument it can be."""
    declared = cls if cls in METHOD_ARGUMENTS else cls.__base__
    calls = {f"{cls.__name__}.{name}": (lambda name=name, arguments=arguments: getattr(bare, name)(*arguments(good)))
             for name, arguments in METHOD_ARGUMENTS[declared].items()}
    calls.update({f"{cls.__name__}.{name}": (lambda name=name: getattr(bare, name))
                  for name in GETTERS.get(declared, [])})
    calls.update(argument_uses(cls, bare, good))
    return calls


def outcome(use):
    try:
        use()
    except Exception as error:  # noqa: BLE001 - the outcome is what is reported
        return f"{type(error).__name__}: {error}"
    return "no error"


def bypass_constructor(cls):
    """An instance of `cls` that no constructor of the module has seen."""
    declared = ExternalObject if issubclass(cls, ExternalObject) else cls
    declared.__new__ = staticmethod(lambda klass, *args, **kwargs: object.__new__(klass))
    return cls()


def report(name):
    cls = CLASSES[name]
    good = working_instances()
    bare = bypass_constructor(cls)
    outcomes = {use_name: outcome(use) for use_name, use in uses(cls, bare, good).items()}
    # Releasing the instance, and others that a failed use may have left in cycles.
    del bare
    gc.collect()
    # The working instances still work.
    good[Program].add_matrix_procedure(2, good[MatrixProcedure])
    outcomes["working instances afterwards"] = repr(good[Program].execute_many([good[UnitaryDemand]] * 2, None))
    print(json.dumps(outcomes))

