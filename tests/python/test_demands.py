"""UnitaryDemand and NullDemand: construction, reading, replacing, and dictionaries that change under us."""

import collections
import types
from datetime import date, datetime, timedelta

import pytest

from solvane._lowlevel import ExternalObject, NullDemand, UnitaryDemand
from python_subprocess import run_python

DAY = datetime(2024, 3, 1, 9, 30)
LATER = datetime(2025, 1, 1)


def demand_with(attrs):
    return UnitaryDemand(DAY, 1.0, DAY, attrs)


@pytest.mark.parametrize(
    "make",
    [
        lambda attrs: UnitaryDemand(DAY, 2.0, LATER, attrs),
        lambda attrs: UnitaryDemand(date=DAY, quantity=2.0, start_date=LATER, attrs=attrs),
        lambda attrs: UnitaryDemand(DAY, 2.0, attrs=attrs, start_date=LATER),
    ],
    ids=["positional", "keywords", "mixed"],
)
def test_constructor_binds_positions_and_keywords(make):
    demand = make({"colour": "red"})
    assert type(demand) is UnitaryDemand
    assert demand.date == DAY and demand.attr("colour") == "red"


class Price:
    def __float__(self):
        return 4.5


@pytest.mark.parametrize("quantity", [float("nan"), float("inf"), -3.0, 0.0, 7, True, Price()], ids=repr)
def test_any_quantity_and_any_order_of_dates_is_accepted(quantity):
    assert UnitaryDemand(DAY, quantity, LATER, {}).date == DAY
    assert UnitaryDemand(LATER, quantity, DAY, {}).date == LATER


class NameWithEquality(str):
    """A key that the dictionary keeps apart from the plain str of the same text."""

    def __hash__(self):
        return 1

    def __eq__(self, other):
        return self is other


@pytest.mark.parametrize(
    "attrs",
    [
        {},
        collections.OrderedDict(a=1),
        collections.defaultdict(int, a=1),
        type("Overriding", (dict,), {"items": lambda self: [], "__iter__": lambda self: iter(())})(a=1),
    ],
    ids=["empty", "ordered-dict", "defaultdict", "overriding-subclass"],
)
def test_dict_subclasses_are_read_entry_by_entry(attrs):
    demand = UnitaryDemand(DAY, Price(), DAY, attrs)
    assert demand.attr("a") == attrs.get("a")


@pytest.mark.parametrize(
    ("arguments", "error", "message"),
    [
        ((), TypeError, "UnitaryDemand.__new__() missing 4 required positional arguments: "
                        "'date', 'quantity', 'start_date', and 'attrs'"),
        ((DAY, 1.0, DAY), TypeError, "UnitaryDemand.__new__() missing 1 required positional argument: 'attrs'"),
        ((DAY, 1.0, DAY, {}, 5), TypeError, "UnitaryDemand.__new__() takes 4 positional arguments but 5 were given"),
        ((date(2024, 3, 1), 1.0, DAY, {}), TypeError,
         "argument 'date': 'date' object cannot be converted to 'datetime'"),
        ((DAY, 1.0, "2024-03-01", {}), TypeError,
         "argument 'start_date': 'str' object cannot be converted to 'datetime'"),
        ((DAY, "1", DAY, {}), TypeError, "argument 'quantity': must be real number, not str"),
        ((DAY, None, DAY, {}), TypeError, "argument 'quantity': must be real number, not NoneType"),
        ((DAY, 10**400, DAY, {}), OverflowError, "int too large to convert to float"),
        ((DAY, 1.0, DAY, []), TypeError, "argument 'attrs': 'list' object cannot be converted to 'dict'"),
        ((DAY, 1.0, DAY, types.MappingProxyType({})), TypeError,
         "argument 'attrs': 'mappingproxy' object cannot be converted to 'dict'"),
        ((DAY, 1.0, DAY, collections.UserDict()), TypeError,
         "argument 'attrs': 'UserDict' object cannot be converted to 'dict'"),
        ((DAY, 1.0, DAY, {1: 2}), TypeError, "argument 'attrs': 'int' object cannot be converted to 'str'"),
        ((DAY, 1.0, DAY, {"a": None}), TypeError,
         "argument 'attrs': Invalid type as typed value in programs 'NoneType'"),
        ((DAY, 1.0, DAY, {"a": ("a", 1, 2)}), ValueError, "Expected a tuple with exactly two items"),
        ((DAY, 1.0, DAY, {"a": DAY.replace(fold=1)}), ValueError, "Cannot pass a folded datetime"),
        # Arguments convert in declaration order, names before values, entries in dictionary order.
        ((date(2024, 3, 1), "1", None, None), TypeError,
         "argument 'date': 'date' object cannot be converted to 'datetime'"),
        ((DAY, "1", None, None), TypeError, "argument 'quantity': must be real number, not str"),
        ((DAY, 1.0, None, None), TypeError,
         "argument 'start_date': 'NoneType' object cannot be converted to 'datetime'"),
        ((DAY, 1.0, DAY, {"a": None, 1: 2}), TypeError,
         "argument 'attrs': Invalid type as typed value in programs 'NoneType'"),
        ((DAY, 1.0, DAY, {1: None}), TypeError, "argument 'attrs': 'int' object cannot be converted to 'str'"),
        ((DAY, 1.0, DAY, {"a": ("a", -1), "b": None}), OverflowError, "can't convert negative int to unsigned"),
    ],
)
def test_constructor_refuses(arguments, error, message):
    with pytest.raises(error) as raised:
        UnitaryDemand(*arguments)
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_constructor_passes_encoding_errors_of_names_unchanged():
    with pytest.raises(UnicodeEncodeError):
        demand_with({"\udc80": 1})


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        (lambda d: d.attr(5), TypeError, "'int' object cannot be converted to 'str'"),
        (lambda d: d.attr(b"a"), TypeError, "'bytes' object cannot be converted to 'str'"),
        (lambda d: d.attr(), TypeError, "UnitaryDemand.attr() missing 1 required positional argument: 'attr'"),
        (lambda d: d.attr("a", "b"), TypeError, "UnitaryDemand.attr() takes 1 positional arguments but 2 were given"),
        (lambda d: d.attr(name="a"), TypeError, "UnitaryDemand.attr() got an unexpected keyword argument 'name'"),
        (lambda d: d.replace_attr(5, 1), TypeError, "argument 'attr': 'int' object cannot be converted to 'str'"),
        (lambda d: d.replace_attr("a", None), TypeError,
         "argument 'value': Invalid type as typed value in programs 'NoneType'"),
        (lambda d: d.replace_attr("a", ("a",)), ValueError, "Expected a tuple with exactly two items"),
        (lambda d: d.replace_attr("a"), TypeError,
         "UnitaryDemand.replace_attr() missing 1 required positional argument: 'value'"),
        (lambda d: d.replace_attr(), TypeError,
         "UnitaryDemand.replace_attr() missing 2 required positional arguments: 'attr' and 'value'"),
        (lambda d: d.replace_attr("a", 1, name="b"), TypeError,
         "UnitaryDemand.replace_attr() got an unexpected keyword argument 'name'"),
        (lambda d: d.replace_attr("a", 1, attr="b"), TypeError,
         "UnitaryDemand.replace_attr() got multiple values for argument 'attr'"),
        (lambda d: d.replace_attr(5, None), TypeError, "argument 'attr': 'int' object cannot be converted to 'str'"),
    ],
)
def test_method_errors(call, error, message):
    demand = demand_with({"a": 1})
    with pytest.raises(error) as raised:
        call(demand)
    assert type(raised.value) is error
    assert str(raised.value) == message
    assert demand.attr("a") == 1.0


def test_attr_reads_names_exactly():
    demand = demand_with({"Colour": "red", "colour": "blue", "": 0, "ünï": 1, "a\0b": 2})
    assert demand.attr("Colour") == "red" and demand.attr("colour") == "blue"
    assert demand.attr("COLOUR") is None and demand.attr("colour ") is None and demand.attr("missing") is None
    assert demand.attr("") == 0.0 and demand.attr("ünï") == 1.0 and demand.attr("a\0b") == 2.0
    assert demand.attr("a") is None
    assert demand.attr(attr="colour") == "blue"
    with pytest.raises(UnicodeEncodeError):
        demand.attr("\udc80")


@pytest.mark.parametrize("count", [0, 1, 8, 9, 40])
def test_every_attribute_is_found_in_tables_of_any_size(count):
    # Names in an order unlike their sorted order, and values of every kind.
    kinds = [1, "text", timedelta(seconds=5), DAY, ("ref", 3)]
    attrs = {f"{(i * 7) % 41:02}-{i}": kinds[i % len(kinds)] for i in range(count)}
    demand = demand_with(attrs)
    for name, value in attrs.items():
        back = demand.attr(name)
        assert back == (ExternalObject.from_tuple(value) if isinstance(value, tuple) else value)
        assert demand.attr(name + "x") is None and demand.attr(name[:-1]) is None
    replaced = demand
    for name in attrs:
        replaced = replaced.replace_attr(name, name)
    replaced = replaced.replace_attr("0", "new").replace_attr("zz", "last")
    assert all(replaced.attr(name) == name for name in attrs)
    assert replaced.attr("0") == "new" and replaced.attr("zz") == "last"
    assert demand.attr("0") is None


@pytest.mark.parametrize("others", [0, 3, 12])
def test_of_two_keys_with_the_same_text_the_later_wins(others):
    first = {NameWithEquality("k"): "first"}
    padding = {f"p{i}": i for i in range(others)}
    demand = demand_with({**first, **padding, "k": "second"})
    assert demand.attr("k") == "second"
    assert demand.replace_attr("k", "third").attr("k") == "third"
    assert demand_with({"k": "first", **padding, NameWithEquality("k"): "second"}).attr("k") == "second"


def test_replace_attr_makes_a_new_demand():
    demand = UnitaryDemand(DAY, 3.0, LATER, {"a": 1, "b": "x"})
    added = demand.replace_attr("c", 2)
    overwritten = demand.replace_attr(attr="a", value=("r", 1))
    assert type(added) is UnitaryDemand and added is not demand
    assert added.attr("c") == 2.0 and type(added.attr("c")) is float and demand.attr("c") is None
    assert added.attr("a") == 1.0 and added.attr("b") == "x"
    assert overwritten.attr("a") == ExternalObject("r", 1) and demand.attr("a") == 1.0
    assert added.date == demand.date == overwritten.date == DAY


def test_default_demand():
    demand = UnitaryDemand.default()
    assert type(demand) is UnitaryDemand
    assert demand.date == datetime(1970, 1, 1) and demand.date.tzinfo is None
    assert demand.attr("") is None and demand.attr("a") is None
    assert type(demand.default()) is UnitaryDemand
    with pytest.raises(TypeError):
        UnitaryDemand.default(1)
    with pytest.raises(TypeError):
        UnitaryDemand.default(x=1)


def test_values_are_copied_in():
    reference = ExternalObject("a", 1)
    attrs = {"a": reference, "t": "text"}
    demand = demand_with(attrs)
    attrs["a"] = "changed"
    del attrs["t"]
    assert demand.attr("a") == reference and demand.attr("t") == "text"
    assert demand.attr("a") is not reference


def test_only_the_date_is_readable_and_nothing_writable():
    demand = UnitaryDemand(DAY, 3.0, LATER, {"a": 1})
    assert demand.date == DAY and demand.date is not demand.date
    for name in ["quantity", "start_date", "attrs"]:
        with pytest.raises(AttributeError):
            getattr(demand, name)
    for name, value in [("date", LATER), ("quantity", 1.0), ("anything", 1)]:
        with pytest.raises(AttributeError):
            setattr(demand, name, value)
    with pytest.raises(AttributeError):
        del demand.date
    assert demand.date == DAY
    with pytest.raises(TypeError):
        type("Derived", (UnitaryDemand,), {})


def test_null_demand():
    made = NullDemand()
    assert type(made) is NullDemand
    assert NullDemand.__text_signature__ == "()"
    for arguments, keywords, message in [
        ((1,), {}, "NullDemand.__new__() takes 0 positional arguments but 1 was given"),
        ((), {"date": DAY}, "NullDemand.__new__() got an unexpected keyword argument 'date'"),
    ]:
        with pytest.raises(TypeError) as raised:
            NullDemand(*arguments, **keywords)
        assert str(raised.value) == message
    assert {name for name in vars(NullDemand) if not name.startswith("__")} == set()


def test_documentation():
    assert UnitaryDemand.__text_signature__ == "(date, quantity, start_date, attrs)"
    assert UnitaryDemand.__doc__ == ""
    assert UnitaryDemand.__module__ == "solvane"
    for name, signature in [("default", "($cls)"), ("attr", "($self, attr)"), ("replace_attr", "($self, attr, value)")]:
        method = getattr(UnitaryDemand, name)
        assert method.__text_signature__ == signature
        assert method.__doc__ is None
    assert UnitaryDemand.date.__doc__ == ""
    assert {name for name in vars(UnitaryDemand) if not name.startswith("__")} == {
        "default", "attr", "replace_attr", "date"
    }


# Dictionaries that a conversion changes. Each value below runs `action` while
# it is being converted, in one of the ways a conversion reaches Python code.
def datetime_asking(action):
    class AskedForTimeZone(datetime):
        @property
        def tzinfo(self):
            action()
            return None

    return AskedForTimeZone(2024, 3, 1)


class IndexHook:
    def __init__(self, action):
        self.action = action

    def __index__(self):
        self.action()
        return 1


class FloatHook(int):
    def __new__(cls, action):
        made = super().__new__(cls, 1)
        made.action = action
        return made

    def __float__(self):
        self.action()
        return 1.0


TRIGGERS = {
    "datetime-tzinfo": datetime_asking,
    "tuple-index": lambda action: ("ref", IndexHook(action)),
    "int-float": FloatHook,
}

SIZE = "dictionary changed size during iteration"
KEYS = "dictionary keys changed during iteration"

# (what the conversion of key "t" does to the dictionary `d`, the failure text or None)
MUTATIONS = {
    "insert": (lambda d: d.__setitem__("new", 1), SIZE),
    "delete-own": (lambda d: d.pop("t"), SIZE),
    "delete-other": (lambda d: d.pop("b"), SIZE),
    "clear": (lambda d: d.clear(), SIZE),
    "swap-own": (lambda d: (d.pop("t"), d.__setitem__("new", 1)), KEYS),
    "swap-other": (lambda d: (d.pop("b"), d.__setitem__("new", 1)), KEYS),
    "reinsert-own": (lambda d: (d.pop("t"), d.__setitem__("t", 2)), KEYS),
    "replace-value": (lambda d: d.__setitem__("b", "replaced"), None),
}

# Where "t" sits. Five entries fill the smallest table, so that an insertion
# rebuilds it and moves the entries that iteration has not reached yet.
LAYOUTS = {
    "first-of-two": ["t", "b"],
    "last-of-two": ["b", "t"],
    "first-of-five": ["t", "b", "c", "d", "e"],
    "middle-of-five": ["c", "t", "d", "b", "e"],
    "first-of-twelve": ["t", "b", *"cdefghijkl"],
}


def internal_failure_of(call):
    with pytest.raises(BaseException) as raised:
        call()
    assert not isinstance(raised.value, Exception)
    return raised.value


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
@pytest.mark.parametrize(("mutation", "failure"), MUTATIONS.values(), ids=MUTATIONS.keys())
@pytest.mark.parametrize("trigger", TRIGGERS.values(), ids=TRIGGERS.keys())
def test_dictionary_changed_during_conversion(trigger, mutation, failure, layout, capfd):
    attrs = {}
    fired = []

    def action():
        if not fired:  # once, so that a value read again does not change the dictionary again
            fired.append(True)
            mutation(attrs)

    for name in layout:
        attrs[name] = trigger(action) if name == "t" else name
    expect_replaced = layout.index("b") > layout.index("t")

    if failure is None:
        demand = demand_with(attrs)
        assert demand.attr("b") == ("replaced" if expect_replaced else "b")
    else:
        raised = internal_failure_of(lambda: demand_with(attrs))
        assert type(raised).__name__ == "InternalFailure" and type(raised).__module__ == "solvane"
        assert type(raised).__bases__ == (BaseException,)
        assert str(raised) == failure
        assert failure in capfd.readouterr().err
    # Nothing is left behind: the next call works, on the changed dictionary too.
    assert demand_with({"a": 1}).attr("a") == 1.0
    assert demand_with({k: v for k, v in attrs.items() if k != "t"}).attr("t") is None


def test_internal_failure_passes_exception_handlers():
    attrs = {"a": 1}
    attrs["t"] = FloatHook(lambda: attrs.__setitem__("new", 1))
    with pytest.raises(BaseException) as raised:
        try:
            demand_with(attrs)
        except Exception:
            pytest.fail("an internal failure must not be caught as an Exception")
    assert raised.type.__doc__.startswith("Raised when solvane's own code fails internally.")


STRESS = """
    import threading, time, warnings
    warnings.simplefilter("ignore")
    from datetime import datetime
    from solvane._lowlevel import ExternalObject, UnitaryDemand

    DAY = datetime(2024, 1, 1)

    class Yielding(int):
        # Detaches from the interpreter in the middle of a conversion, which
        # lets the other threads in, the writer to the dictionary included.
        def __float__(self):
            time.sleep(0)
            return 2.0

    # The same thread changing the dictionary it is converting must not lock up.
    own = {"a": 1}
    own["b"] = type("Inserting", (int,), {"__float__": lambda self: own.update(c=1) or 1.0})(1)
    try:
        UnitaryDemand(DAY, 1.0, DAY, own)
    except BaseException as error:
        print(type(error).__name__, error)

    shared = {f"k{i}": i for i in range(6)}
    shared["slow"] = Yielding(2)
    reference = ExternalObject("r", 1)
    deadline = time.monotonic() + 2.5
    outcomes = set()
    lock = threading.Lock()

    def note(outcome):
        with lock:
            outcomes.add(outcome)

    def write():
        i = 0
        while time.monotonic() < deadline:
            shared[f"n{i % 7}"] = ("ref", i)
            shared.pop(f"n{(i + 3) % 7}", None)
            shared["k0"] = [DAY, "text", 1.5, reference, None][i % 5]
            if i % 50 == 0:
                shared.pop("slow", None)
                shared["slow"] = Yielding(2)
            i += 1

    def build():
        while time.monotonic() < deadline:
            try:
                demand = UnitaryDemand(DAY, 1.0, DAY, shared)
                demand.replace_attr("k1", reference).attr("k0")
                note("built")
            except BaseException as error:
                note(type(error).__name__)

    threads = [threading.Thread(target=write)] + [threading.Thread(target=build) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(" ".join(sorted(outcomes)))
"""


def test_demands_built_from_a_dictionary_another_thread_changes():
    own, outcomes = run_python(STRESS, PYTHON_GIL="0").splitlines()
    assert own == f"InternalFailure {SIZE}"
    assert "built" in outcomes.split()
    assert set(outcomes.split()) <= {"built", "InternalFailure", "TypeError"}
