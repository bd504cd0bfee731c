"""Programs under threads, fork and depth: many threads sharing programs,
matrices and demands with the interpreter lock forced off; execute_many in a
forked child; programs a hundred thousand procedures deep.

The free-threaded runs happen in a fresh interpreter started with
PYTHON_GIL=0, bounded in time. SOLVANE_STRESS_SECONDS makes them longer.
"""

import os
import threading

from program_helpers import UNDEFINED, demand, formula_chain, price
from python_subprocess import run_python
from solvane._lowlevel import Program

STRESS_SECONDS = float(os.environ.get("SOLVANE_STRESS_SECONDS", "3"))

STRESS = """
    import random, struct, sys, threading, time
    from program_helpers import demand
    from random_programs import RandomProgram
    from solvane._lowlevel import MatrixProcedure, MatrixRow, Program

    SECONDS, THREADS = {seconds}, 8
    HELD = ("Already borrowed", "Already mutably borrowed")
    UNDEFINED = object()

    def key(answer):
        return "undefined" if answer is UNDEFINED else struct.pack("<d", answer)

    def keys(program, demands):
        return [key(answer) for answer in program.execute_many(demands, UNDEFINED)]

    # Shared programs, each with an index it holds, and their prices computed before any thread starts.
    rng = random.Random(7)
    shared = []
    for _ in range(6):
        built = RandomProgram(rng)
        built.grow(30)
        shared.append((built.program, next(iter(built.model.procedures))))
    demands, _ = built.demands(150)
    baseline = [keys(program, demands) for program, _ in shared]

    # Contended objects: every change that went through is recorded, and so is every one refused.
    scratch = Program()
    matrix, row = MatrixProcedure(), MatrixRow()
    # The shared row matches no probe below, whatever bindings it gathers.
    row.add_condition_quantity_is(-1)
    constants, rows = {{True: [], False: []}}, {{True: [], False: []}}
    failures = []
    stop = time.monotonic() + SECONDS

    def attempt(record, unique, change):
        try:
            change()
            record[True].append(unique)
        except RuntimeError as error:
            assert str(error) in HELD, error
            record[False].append(unique)

    def work(number):
        rng = random.Random(number)
        for serial in range(10**9):
            if time.monotonic() > stop:
                return
            unique = number * 10**6 + serial + 1
            which = rng.randrange(len(shared))
            (program, taken), expected = shared[which], baseline[which]
            action = rng.randrange(9)
            try:
                if action == 0:
                    assert keys(program, demands) == expected
                elif action == 1:
                    i = rng.randrange(len(demands))
                    assert key(program.execute(demands[i], UNDEFINED)) == expected[i]
                elif action == 2:
                    # A private copy grows without reaching the shared program.
                    copied = program.copy()
                    copied.add_identity_procedure(2**64 - 1, copied.procedure_index)
                    assert keys(copied, demands[:20]) == expected[:20]
                elif action == 3:
                    try:
                        program.add_constant_procedure(taken, 1.0)
                    except ValueError as error:
                        assert str(error) == f"Duplicated procedure index: {{taken}}"
                elif action == 4:
                    attempt(constants, unique, lambda: scratch.add_constant_procedure(unique, float(unique)))
                elif action == 5:
                    own = MatrixRow()
                    own.add_condition_quantity_is(unique)
                    attempt(rows, unique, lambda: matrix.add_row(own, float(unique)))
                elif action == 6:
                    row.add_variable("x", 1.0) if rng.getrandbits(1) else matrix.add_row(row, "x + 1")
                elif action == 7:
                    private = Program()
                    private.add_matrix_procedure(1, matrix)
                    private.execute_many(demands[:10], UNDEFINED)
                else:
                    scratch.execute_many(demands[:5], UNDEFINED)
                    scratch.copy().procedure_index
            except RuntimeError as error:
                if str(error) not in HELD:
                    failures.append(repr(error))
            except BaseException as error:
                failures.append(repr(error))

    threads = [threading.Thread(target=work, args=(n,)) for n in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    assert not failures, failures[:5]
    assert [keys(program, demands) for program, _ in shared] == baseline
    # Every constant that went in is there with its value; every one refused is not.
    check = scratch.copy()
    if constants[True]:
        check.add_formula_procedure(0, "#1", constants[True])
    for unique in rng.sample(constants[True], min(100, len(constants[True]))):
        check.add_identity_procedure(2**64 - unique, unique)
        assert check.execute(demand(), None) == float(unique)
    for unique in constants[False][:100]:
        try:
            check.add_identity_procedure(2**63, unique)
            raise AssertionError(f"refused constant {{unique}} is in the program")
        except ValueError as error:
            assert str(error) == f"Missing procedure index {{unique}}"
    # Likewise for the rows of the shared matrix.
    probe = Program()
    probe.add_matrix_procedure(1, matrix)
    added = probe.execute_many([demand(quantity=q) for q in rows[True]], None)
    assert added == [float(q) for q in rows[True]]
    assert probe.execute_many([demand(quantity=q) for q in rows[False]], None) == [None] * len(rows[False])
    print(sys._is_gil_enabled(), *(len(record[outcome]) > 0 for record in (constants, rows) for outcome in (True, False)))
"""


def test_threads_share_programs_matrices_and_demands_without_the_lock():
    output = run_python(STRESS.format(seconds=STRESS_SECONDS), timeout=120 + 4 * STRESS_SECONDS, PYTHON_GIL="0")
    assert output == "False True True True True"


def test_threads_price_at_once_with_the_lock():
    # execute_many lets the lock go: calls from several threads share the pool.
    program = formula_chain(2_000)
    demands = [demand()] * 50
    results = []

    def run():
        results.append((program.execute_many(demands, UNDEFINED), program.execute(demands[0], UNDEFINED)))

    threads = [threading.Thread(target=run) for _ in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not any(thread.is_alive() for thread in threads)
    assert results == [([2_000.0] * 50, 2_000.0)] * 8


FORK = """
    import os
    from program_helpers import demand, formula_chain

    program = formula_chain(1_000)
    demands = [demand()] * 64
    expected = [1_000.0] * 64
    assert program.execute_many(demands, None) == expected
    child = os.fork()
    if child == 0:
        # The child prices with whatever the parent's pool left it.
        ok = program.execute_many(demands, None) == expected and program.execute(demands[0], None) == 1_000.0
        os._exit(0 if ok else 1)
    _, status = os.waitpid(child, 0)
    print(os.waitstatus_to_exitcode(status), program.execute_many(demands, None) == expected)
"""


def test_forked_child_prices_after_the_parent_did():
    assert run_python(FORK, timeout=120, PYTHONWARNINGS="ignore") == "0 True"


def test_programs_a_hundred_thousand_procedures_deep():
    depth = 100_000
    demands = [demand()] * (8 * (os.cpu_count() or 1))
    formulas = formula_chain(depth)
    identities = Program()
    identities.add_constant_procedure(0, 2.5)
    for index in range(1, depth + 1):
        identities.add_identity_procedure(index, index - 1)
    for program, expected in [(formulas, float(depth)), (identities, 2.5), (identities.copy(), 2.5)]:
        assert price(program) == expected
        assert program.execute_many(demands, UNDEFINED) == [expected] * len(demands)
