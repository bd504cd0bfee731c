"""Per-call cost of building a UnitaryDemand, reading an attribute back and
reading a reference string, next to a SimpleNamespace holding the same values.

A demand is what a caller makes once per price asked for, so building one
should cost no more than the plainest Python object that holds the same data.
Best of several repeats, all in the same process.
"""

import timeit
import types
from datetime import datetime

from solvane._lowlevel import ExternalObject, UnitaryDemand

REPEATS = 9
LOOPS = 100_000

NAMESPACE = {
    "UnitaryDemand": UnitaryDemand,
    "ExternalObject": ExternalObject,
    "SimpleNamespace": types.SimpleNamespace,
    "d": datetime(2024, 3, 1, 12, 30),
    "q": 3.0,
    # A reference tuple, a text and two numbers, as a typical product demand carries.
    "a": {"customer": ("shop.customer", 42), "currency": "EUR", "weight": 1.25, "pieces": 12},
    "text": "(shop.customer, 42)",
}
NAMESPACE["demand"] = UnitaryDemand(NAMESPACE["d"], NAMESPACE["q"], NAMESPACE["d"], NAMESPACE["a"])

STATEMENTS = [
    ("UnitaryDemand(d, q, d, a)", "UnitaryDemand(d, q, d, a)"),
    ("SimpleNamespace(...) with dict(a)", "SimpleNamespace(date=d, quantity=q, start_date=d, attrs=dict(a))"),
    ("demand.attr('currency')", "demand.attr('currency')"),
    ("demand.attr('customer')", "demand.attr('customer')"),
    ("ExternalObject.from_reference_string", "ExternalObject.from_reference_string(text)"),
]


def nanoseconds_per_call() -> dict[str, float]:
    # The statements take turns within each repeat, so that a machine busy
    # with other work for a while slows them alike; the best repeat counts.
    timers = {label: timeit.Timer(statement, globals=NAMESPACE) for label, statement in STATEMENTS}
    best = {label: float("inf") for label in timers}
    for _ in range(REPEATS):
        for label, timer in timers.items():
            best[label] = min(best[label], timer.timeit(number=LOOPS))
    return {label: seconds / LOOPS * 1e9 for label, seconds in best.items()}


def main() -> None:
    figures = nanoseconds_per_call()
    width = max(len(label) for label in figures)
    for label, nanoseconds in figures.items():
        print(f"{label:<{width}}  {nanoseconds:7.1f} ns per call")
    demand, namespace = figures["UnitaryDemand(d, q, d, a)"], figures["SimpleNamespace(...) with dict(a)"]
    print(f"{'demand / namespace':<{width}}  {demand / namespace:7.2f}x")


if __name__ == "__main__":
    main()
