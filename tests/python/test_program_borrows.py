"""Borrows: a call holds its object from before its arguments are converted,
so Python code run by a conversion, or another thread, that reaches the same
object meets the hold and fails at once; nothing waits and nothing changes."""

import threading

import pytest

from program_helpers import (UNDEFINED, CallingIteration, CallingSequence, CallsBack, constant_program, demand,
                             formula_chain, price)
from solvane._lowlevel import MatrixProcedure, MatrixRow, NullDemand

MUTABLY_BORROWED = "Already mutably borrowed"
BORROWED = "Already borrowed"

# What Python code may call back into a program, and the error it meets while a builder holds it.
PROGRAM_CALLS = {
    "execute": (lambda p: p.execute(demand(), None), MUTABLY_BORROWED),
    "execute_many": (lambda p: p.execute_many([demand()], None), MUTABLY_BORROWED),
    # The hold is met before the arguments are looked at.
    "failing execute": (lambda p: p.execute(NullDemand(), None), MUTABLY_BORROWED),
    "failing execute_many": (lambda p: p.execute_many("not demands", None), MUTABLY_BORROWED),
    "copy": (lambda p: p.copy(), MUTABLY_BORROWED),
    "procedure_index": (lambda p: p.procedure_index, MUTABLY_BORROWED),
    "builder": (lambda p: p.add_constant_procedure(9, 1.0), BORROWED),
    "failing builder": (lambda p: p.add_constant_procedure(9, "not a number"), BORROWED),
    "branching builder": (lambda p: p.add_branching_procedure_with_quantity_pred(9, [], None, False), BORROWED),
}

# Builder calls whose conversion runs `hook` (the argument that calls back).
BUILDERS = {
    "index": lambda p, hook: p.add_identity_procedure(CallsBack(hook, 5), 0),
    "proc": lambda p, hook: p.add_ceil_procedure(5, CallsBack(hook, 0)),
    "value": lambda p, hook: p.add_constant_procedure(5, CallsBack(hook, 2)),
    "digits": lambda p, hook: p.add_round_procedure(5, CallsBack(hook, 2), "UP", 0),
    "environment": lambda p, hook: p.add_setenv_procedure(5, {"x": CallsBack(hook, 2)}, 0),
    "procedures": lambda p, hook: p.add_formula_procedure(5, "#1", CallingSequence(hook, [0])),
    "procedures iteration": lambda p, hook: p.add_formula_procedure(5, "#1", CallingIteration(hook, [0])),
    "branches": lambda p, hook: p.add_branching_procedure_with_quantity_pred(5, CallingSequence(hook, [(None, None, 0)]), None, True),
    "branch bound": lambda p, hook: p.add_branching_procedure_with_quantity_pred(5, [(CallsBack(hook), None, 0)], 0, False),
    "otherwise": lambda p, hook: p.add_branching_procedure_with_match_attr_pred(5, [], CallsBack(hook, 0), False),
    "matrix index": lambda p, hook: p.add_matrix_procedure(CallsBack(hook, 5), MatrixProcedure()),
}


@pytest.mark.parametrize("builder", BUILDERS)
@pytest.mark.parametrize("inner", PROGRAM_CALLS)
def test_builder_holds_its_program_while_converting(builder, inner):
    program = constant_program(1.0, 2.0)
    call, message = PROGRAM_CALLS[inner]
    met = []

    def hook():
        try:
            call(program)
        except RuntimeError as error:
            met.append(error)
            raise

    with pytest.raises(RuntimeError) as raised:
        BUILDERS[builder](program, hook)
    # The inner call's error ends the outer call, unchanged and unprefixed.
    assert len(met) == 1 and raised.value is met[0]
    assert str(raised.value) == message
    assert program.procedure_index == 1 and price(program) == 2.0
    # Every hold was released.
    program.add_constant_procedure(5, 5.0)
    assert price(program) == 5.0


def test_binding_errors_come_before_the_hold():
    program = constant_program(1.0)
    met = []

    def hook():
        with pytest.raises(TypeError) as raised:
            program.add_constant_procedure(9)
        met.append(str(raised.value))

    program.add_constant_procedure(5, CallsBack(hook, 3))
    assert met == ["Program.add_constant_procedure() missing 1 required positional argument: 'value'"]
    assert price(program) == 3.0


@pytest.mark.parametrize(
    ("inner", "works"),
    [("execute", True), ("execute_many", True), ("copy", True), ("procedure_index", True),
     ("builder", False), ("failing builder", False)],
)
def test_pricing_holds_its_program_for_reading(inner, works):
    program = constant_program(1.0, 2.0)
    call, _ = PROGRAM_CALLS[inner]
    outcomes = []

    def hook():
        try:
            outcomes.append(call(program))
        except RuntimeError as error:
            outcomes.append(str(error))
            raise

    demands = CallingSequence(hook, [demand(), demand()])
    if works:
        # Reading holds coexist.
        assert program.execute_many(demands, None) == [2.0, 2.0]
        assert len(outcomes) == 2 and BORROWED not in outcomes
    else:
        with pytest.raises(RuntimeError, match=f"^{BORROWED}$"):
            program.execute_many(demands, None)
        assert outcomes == [BORROWED]
    assert program.procedure_index == 1 and price(program) == 2.0


def noting(calls, errors):
    def hook():
        try:
            calls()
        except RuntimeError as error:
            errors.append(str(error))
            raise
    return hook


def priced(matrix):
    """A program whose entry point is `matrix`."""
    program = constant_program(0.0)
    program.add_matrix_procedure(1, matrix)
    return program


def test_row_method_holds_its_row():
    row, matrix = MatrixRow(), MatrixProcedure()
    errors = []
    for call in [lambda: row.add_variable("y", 1), lambda: row.add_condition_quantity_is(1),
                 lambda: matrix.add_row(row, 1.0)]:
        with pytest.raises(RuntimeError):
            row.add_variable("x", CallsBack(noting(call, errors), 1))
    # Adding the row reads it, which meets the row method's exclusive hold.
    assert errors == [BORROWED, BORROWED, MUTABLY_BORROWED]
    # None of the calls added anything: no condition, no binding of x, no row.
    assert price(priced(matrix)) is UNDEFINED
    matrix.add_row(row, "x")
    assert price(priced(matrix)) is UNDEFINED


def test_add_row_holds_its_matrix_but_not_the_copied_row():
    row, matrix = MatrixRow(), MatrixProcedure()
    errors = []
    program = constant_program(0.0)
    for call in [lambda: matrix.add_row(row, 2.0), lambda: program.add_matrix_procedure(7, matrix)]:
        with pytest.raises(RuntimeError):
            matrix.add_row(row, CallsBack(noting(call, errors), 1))
    assert errors == [BORROWED, MUTABLY_BORROWED]
    assert program.procedure_index == 0
    assert price(priced(matrix)) is UNDEFINED
    # The row is only read while it is copied: changing it from the result's conversion works,
    # and reaches later copies only.
    matrix.add_row(row, CallsBack(lambda: row.add_condition_quantity_is(5), 3))
    assert price(priced(matrix), demand(quantity=1)) == 3.0
    again = MatrixProcedure()
    again.add_row(row, 4.0)
    assert price(priced(again), demand(quantity=1)) is UNDEFINED


def test_matrix_is_not_held_before_its_argument_is_converted():
    # add_matrix_procedure converts index first: the matrix may still change then.
    matrix = MatrixProcedure()
    program = constant_program(0.0)
    program.add_matrix_procedure(CallsBack(lambda: matrix.add_row(MatrixRow(), 6.0), 1), matrix)
    assert price(program) == 6.0


def test_builder_during_execute_many_on_another_thread():
    # Deep enough that each demand takes a while, over enough demands to keep
    # the pool busy; the poller needs only one try inside the call.
    program = formula_chain(20_000)
    demands = [demand()] * 200
    expected = [20_000.0] * len(demands)
    inside = threading.Event()
    results = []

    def run():
        inside.set()
        results.append(program.execute_many(demands, UNDEFINED))

    seen = set()
    for _ in range(5):
        inside.clear()
        worker = threading.Thread(target=run)
        worker.start()
        inside.wait()
        while worker.is_alive():
            # A bad argument: refused for the hold, or by its conversion once the call is over.
            try:
                program.add_constant_procedure(10**6, "x")
            except RuntimeError as error:
                assert str(error) == BORROWED
                seen.add("held")
                # Reading meanwhile works, and a missing argument is still a binding error.
                assert program.procedure_index == 20_000
                assert program.copy().procedure_index == 20_000
                with pytest.raises(TypeError, match="missing 1 required positional argument: 'value'"):
                    program.add_constant_procedure(10**6)
            except TypeError:
                seen.add("free")
        worker.join(timeout=120)
        assert not worker.is_alive()
        if "held" in seen:
            break
    assert "held" in seen
    assert all(result == expected for result in results)
    assert program.procedure_index == 20_000
    program.add_constant_procedure(10**6, 1.0)
    assert price(program) == 1.0
