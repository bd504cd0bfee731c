"""End-to-end cost of pricing from Python, per demand.

- `execute` and `execute_many` for a constant program and for the price table
  of examples/price_table.py, beside `list(map(float, xs))` over as many ints:
  the floor of making an answer list of floats at all;
- `execute_many` on one worker and on all of them, for the price table and for
  a chain of formula procedures costing a few microseconds per demand, with
  the parallel efficiency: time on 1 worker / (time on N workers x N);
- `execute_many` when far more workers are asked for than there are
  processors, which the pool bounds: what the bound costs at most.

The worker count is fixed when the pool starts, so each count runs in a
process of its own (SOLVANE_WORKERS).
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import timeit
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "examples"))

from price_table import build_price_table, make_demands  # noqa: E402

from solvane._lowlevel import Program, UnitaryDemand  # noqa: E402

DEMANDS = 100_000
CHAIN_LENGTH = 100
REPEATS = 7
OVERSIZED_WORKER_COUNT = 1_000_000


def best_ns_per_item(run, items: int, repeats: int = REPEATS) -> float:
    return min(timeit.repeat(run, number=1, repeat=repeats)) / items * 1e9


def constant_program() -> Program:
    program = Program()
    program.add_constant_procedure(0, 1.5)
    return program


def formula_chain() -> Program:
    """Each procedure adds the demand's quantity to the one below it."""
    program = Program(capacity=CHAIN_LENGTH + 1)
    program.add_getattr_procedure(0, "step")
    for index in range(1, CHAIN_LENGTH + 1):
        program.add_formula_procedure(index, "#1 + #2 * 1.0001", [index - 1, 0])
    return program


def execute_many_figures() -> dict[str, float]:
    """ns per demand of execute_many, in this process's pool."""
    table, demands = build_price_table(), make_demands(DEMANDS)[0]
    chain = formula_chain()
    plain = [UnitaryDemand.default().replace_attr("step", 0.5)] * (DEMANDS // 5)
    return {
        "table": best_ns_per_item(lambda: table.execute_many(demands, None), len(demands)),
        "chain": best_ns_per_item(lambda: chain.execute_many(plain, None), len(plain)),
    }


def in_pool_of(workers: int | None) -> dict[str, float]:
    env = dict(os.environ)
    env.pop("SOLVANE_NUM_THREADS", None)
    if workers is None:
        env.pop("SOLVANE_WORKERS", None)
    else:
        env["SOLVANE_WORKERS"] = str(workers)
    output = subprocess.run([sys.executable, "-W", "ignore", __file__, "--pool-only"], env=env, check=True,
                            capture_output=True, text=True).stdout
    return json.loads(output)


def main() -> None:
    if "--pool-only" in sys.argv:
        print(json.dumps(execute_many_figures()))
        return

    constant, table = constant_program(), build_price_table()
    demands = make_demands(DEMANDS)[0]
    ints = list(range(DEMANDS))
    print(f"per demand, best of {REPEATS}, {DEMANDS:,} demands:")
    floor = best_ns_per_item(lambda: list(map(float, ints)), DEMANDS)
    print(f"  list(map(float, ints))            {floor:8.1f} ns   (the floor of an answer list)")
    for name, program in (("constant program", constant), ("price table", table)):
        looped = best_ns_per_item(lambda: [program.execute(d, None) for d in demands], DEMANDS)
        many = best_ns_per_item(lambda: program.execute_many(demands, None), DEMANDS)
        print(f"  {name + ': execute loop':34}{looped:8.1f} ns")
        print(f"  {name + ': execute_many':34}{many:8.1f} ns   ({many / floor:.2f}x the floor)")

    workers = len(os.sched_getaffinity(0))
    one, all_ = in_pool_of(1), in_pool_of(None)
    print(f"execute_many on 1 worker and on all {workers}:")
    for name, label in (("table", "price table"), ("chain", f"chain of {CHAIN_LENGTH} formulas")):
        efficiency = one[name] / (all_[name] * workers)
        print(f"  {label:28} {one[name]:9.1f} ns  {all_[name]:9.1f} ns   "
              f"speedup {one[name] / all_[name]:4.1f}x, efficiency {efficiency:.2f}")

    bounded = in_pool_of(OVERSIZED_WORKER_COUNT)
    print(f"execute_many with SOLVANE_WORKERS={OVERSIZED_WORKER_COUNT:,} (bounded), against all {workers}:")
    for name, label in (("table", "price table"), ("chain", f"chain of {CHAIN_LENGTH} formulas")):
        print(f"  {label:28} {bounded[name]:9.1f} ns   {bounded[name] / all_[name]:.2f}x the time on all")


if __name__ == "__main__":
    main()
