"""Instances that their class's constructor never saw.

Python code can replace a class's `__new__` with one that calls
`object.__new__`, and so get an instance that holds nothing the module made.
Every use of such an instance, as the receiver of each method and getter or
as an argument anywhere, raises TypeError; releasing it is harmless, and the
interpreter goes on. Each class is tried in a process of its own.
"""

import json
import re

import pytest

from python_subprocess import run_python
from unconstructed_uses import CLASSES, GETTERS, METHOD_ARGUMENTS, methods_of
from solvane._lowlevel import NullDemand


def uses_of(name):
    return json.loads(run_python(f"import unconstructed_uses; unconstructed_uses.report({name!r})"))


@pytest.mark.parametrize("name", CLASSES)
def test_every_use_raises_type_error_and_the_process_goes_on(name):
    outcomes = uses_of(name)
    assert outcomes.pop("working instances afterwards") == "[4.0, 4.0]"
    assert outcomes
    # An argument's refusal carries the name of its parameter.
    refused = re.compile(rf"TypeError: (argument '\w+': )?'{name}' object was created without calling its constructor")
    for use, outcome in outcomes.items():
        if CLASSES[name] is NullDemand:  # no method takes one, and no argument a bare one
            assert outcome.endswith("'NullDemand' object cannot be converted to 'UnitaryDemand'"), use
        else:
            assert refused.fullmatch(outcome), f"{use}: {outcome}"


@pytest.mark.parametrize("cls", METHOD_ARGUMENTS)
def test_every_method_and_getter_is_tried(cls):
    assert set(METHOD_ARGUMENTS[cls]) == methods_of(cls)
    getters = {name for name, member in vars(cls).items() if type(member).__name__ == "getset_descriptor"}
    assert getters == set(GETTERS.get(cls, []))
