"""Random programs of every procedure kind against the model, and execute_many
against a loop of execute, entry for entry.

SOLVANE_RANDOM_PROGRAMS raises the number of programs for a long run (the
default keeps the suite to a few seconds).
"""

import math
import os
import random
import struct

import pytest

import pricing_model as model
from random_programs import RandomProgram

PROGRAMS = int(os.environ.get("SOLVANE_RANDOM_PROGRAMS", "2000"))
UNDEFINED = object()


def bits(value):
    return struct.pack("<d", value)


def same_answer(engine, expected):
    """An engine answer against the model's: the undefined object itself, or the same float."""
    if expected is model.UNDEFINED:
        return engine is UNDEFINED
    if type(engine) is not float:
        return False
    return math.isnan(engine) if math.isnan(expected) else bits(engine) == bits(expected)


def same_entry(many, single):
    """An entry of execute_many against execute's answer: the same object or the same bits."""
    if single is UNDEFINED:
        return many is UNDEFINED
    return type(many) is float and bits(many) == bits(single)


@pytest.mark.parametrize("seed", range(4))
def test_random_programs_price_as_the_model_says(seed):
    rng = random.Random(seed)
    for case in range(PROGRAMS // 4):
        built = RandomProgram(rng, capacity=rng.choice([None, 0, 8, 2**64 - 1]))
        built.grow(rng.randint(1, 40))
        demands, modelled = built.demands(rng.randint(0, 24))
        # The same demand object more than once gets an entry each time.
        if demands:
            demands.append(demands[0])
            modelled.append(modelled[0])
        singles = [built.program.execute(demand, UNDEFINED) for demand in demands]
        many = built.program.execute_many(demands, UNDEFINED)
        assert type(many) is list and len(many) == len(demands)
        for i, (entry, single, expected) in enumerate(zip(many, singles, modelled)):
            answer = built.model.price(expected)
            assert same_answer(single, answer), (seed, case, i, single, answer)
            assert same_entry(entry, single), (seed, case, i, entry, single)
        # Copies taken along the way kept what they had, whatever was added since.
        for program, snapshot in built.snapshots:
            assert program.procedure_index == snapshot.entry
            assert all(same_answer(program.execute(d, UNDEFINED), snapshot.price(m))
                       for d, m in zip(demands, modelled))
