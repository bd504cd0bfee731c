"""Start-up of solvane._lowlevel: registration, class declarations, the lock."""

import ctypes
import weakref

import pytest

import solvane._lowlevel as lowlevel
from python_subprocess import run_python


def test_all_lists_the_registered_names_in_order():
    assert lowlevel.__all__ == [
        "Program", "NullDemand", "ExternalObject", "UnitaryDemand", "MatrixProcedure", "MatrixRow", "float_round"
    ]
    own = {name for name in vars(lowlevel) if not name.startswith("__")}
    assert own == set(lowlevel.__all__)


def test_classes_report_the_package_and_functions_the_module():
    assert lowlevel.NullDemand.__module__ == "solvane"
    assert lowlevel.NullDemand.__qualname__ == "NullDemand"
    assert lowlevel.float_round.__module__ == "solvane._lowlevel"
    assert lowlevel.float_round.__self__ is lowlevel
    assert lowlevel.__doc__.startswith("Solvane exposes a simple API to compute several demands in a row.  This\n")


def test_documentation_is_split_into_signature_and_body():
    assert lowlevel.NullDemand.__text_signature__ == "()"
    assert lowlevel.NullDemand.__doc__ == (
        "The null demand.\n\nThis demand doesn't implement any of the replace methods.  It mostly\n"
        "serves to test procedures which are invariant to the demand."
    )
    assert lowlevel.float_round.__text_signature__ == "(value, precision_digits=2, rounding_method='HALF-UP')"
    assert lowlevel.float_round.__doc__ == (
        "Rounds the 'value' with as many precision digits (after the decimal point)\n"
        'using a rounding method (one of "UP", "DOWN", "HALF-UP").'
    )


def test_instances_take_no_attributes_weak_references_or_subclasses():
    demand = lowlevel.NullDemand()
    with pytest.raises(AttributeError):
        demand.anything = 1
    with pytest.raises(TypeError):
        weakref.ref(demand)
    with pytest.raises(TypeError):
        type("Derived", (lowlevel.NullDemand,), {})
    assert demand == demand and demand != lowlevel.NullDemand()


def test_entry_point_called_again_returns_the_same_module():
    library = ctypes.PyDLL(lowlevel.__file__)
    library.PyInit__lowlevel.restype = ctypes.py_object
    again = library.PyInit__lowlevel()
    assert again is lowlevel
    assert again.NullDemand is lowlevel.NullDemand


@pytest.mark.parametrize(
    ("env", "expected"),
    [({}, "False True"), ({"PYTHON_GIL": "0"}, "False False")],
    ids=["lock-turned-on", "lock-forced-off"],
)
def test_import_declares_that_the_module_needs_the_lock(env, expected):
    code = """
        import sys, warnings
        warnings.simplefilter("ignore")
        before = sys._is_gil_enabled()
        import solvane._lowlevel
        print(before, sys._is_gil_enabled())
    """
    assert run_python(code, **env) == expected


ENTRY_POINT_CALL = """if True:
    import ctypes
    library = ctypes.PyDLL({path!r})
    library.PyInit__lowlevel.restype = ctypes.py_object
    library.PyInit__lowlevel()
"""


def test_second_interpreter_cannot_import():
    # The interpreter refuses the import statement itself; calling the entry
    # point directly from the second interpreter meets the module's own check.
    code = f"""
        import _interpreters, warnings
        warnings.simplefilter("ignore")
        import solvane._lowlevel
        interp = _interpreters.create("legacy")
        by_import = _interpreters.run_string(interp, "import solvane._lowlevel")
        by_entry_point = _interpreters.run_string(interp, {ENTRY_POINT_CALL.format(path=lowlevel.__file__)!r})
        print(by_import.type.__name__, by_entry_point.type.__name__, by_entry_point.msg)
    """
    assert run_python(code) == (
        "ImportError ImportError solvane._lowlevel does not support sub-interpreters: "
        "it can be imported by only one interpreter per process"
    )
