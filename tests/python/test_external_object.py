"""ExternalObject: construction, its two readers, comparison and subclassing."""

import gc
import random
import re
import sys
import weakref

import pytest

from solvane._lowlevel import ExternalObject, UnitaryDemand


class Sub(ExternalObject):
    pass


class Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize(
    ("make", "expected"),
    [
        (lambda: ExternalObject("a", 1), ("a", 1)),
        (lambda: ExternalObject(name="a", id=1), ("a", 1)),
        (lambda: ExternalObject("a", id=1), ("a", 1)),
        (lambda: ExternalObject(id=1, name="a"), ("a", 1)),
        (lambda: ExternalObject("", 0), ("", 0)),
        (lambda: ExternalObject("a", 2**64 - 1), ("a", 2**64 - 1)),
        (lambda: ExternalObject("a", True), ("a", 1)),
        (lambda: ExternalObject("a", Index(5)), ("a", 5)),
        (lambda: ExternalObject("ünï", 9), ("ünï", 9)),
    ],
    ids=["positional", "keywords", "mixed", "keywords-reversed", "empty-name", "largest-id", "bool-id",
         "index-id", "non-ascii"],
)
def test_constructor_accepts(make, expected):
    made = make()
    assert type(made) is ExternalObject
    assert made == ExternalObject.from_tuple(expected)


@pytest.mark.parametrize(
    ("arguments", "keywords", "error", "message"),
    [
        (("a",), {}, TypeError, "ExternalObject.__new__() missing 1 required positional argument: 'id'"),
        ((), {}, TypeError, "ExternalObject.__new__() missing 2 required positional arguments: 'name' and 'id'"),
        (("a", 1, 2), {}, TypeError, "ExternalObject.__new__() takes 2 positional arguments but 3 were given"),
        (("a", 1), {"name": "b"}, TypeError, "ExternalObject.__new__() got multiple values for argument 'name'"),
        (("a", 1), {"ident": 1}, TypeError, "ExternalObject.__new__() got an unexpected keyword argument 'ident'"),
        ((1, 2), {}, TypeError, "argument 'name': 'int' object cannot be converted to 'str'"),
        ((b"a", 2), {}, TypeError, "argument 'name': 'bytes' object cannot be converted to 'str'"),
        (("a", 1.0), {}, TypeError, "argument 'id': 'float' object cannot be interpreted as an integer"),
        (("a", "1"), {}, TypeError, "argument 'id': 'str' object cannot be interpreted as an integer"),
        (("a", -1), {}, OverflowError, "can't convert negative int to unsigned"),
        (("a", 2**64), {}, OverflowError, "int too big to convert"),
        (("a", Index(-1)), {}, OverflowError, "can't convert negative int to unsigned"),
        # The name is converted first.
        ((1, -1), {}, TypeError, "argument 'name': 'int' object cannot be converted to 'str'"),
    ],
)
def test_constructor_refuses(arguments, keywords, error, message):
    with pytest.raises(error) as raised:
        ExternalObject(*arguments, **keywords)
    assert type(raised.value) is error
    assert str(raised.value) == message


def test_constructor_passes_encoding_errors_unchanged():
    with pytest.raises(UnicodeEncodeError):
        ExternalObject("\udc80", 1)


@pytest.mark.parametrize("reader", ["from_tuple", "from_reference_string"])
def test_readers_bind_one_argument(reader):
    method = getattr(ExternalObject, reader)
    assert method(ob=("a", 1) if reader == "from_tuple" else "a, 1") == ExternalObject("a", 1)
    for arguments, keywords, message in [
        ((), {}, f"ExternalObject.{reader}() missing 1 required positional argument: 'ob'"),
        ((1, 2), {}, f"ExternalObject.{reader}() takes 1 positional arguments but 2 were given"),
        ((1,), {"ob": 1}, f"ExternalObject.{reader}() got multiple values for argument 'ob'"),
        ((), {"obj": 1}, f"ExternalObject.{reader}() got an unexpected keyword argument 'obj'"),
    ]:
        with pytest.raises(TypeError) as raised:
            method(*arguments, **keywords)
        assert str(raised.value) == message


class TupleSubclass(tuple):
    pass


@pytest.mark.parametrize(
    ("ob", "error", "message"),
    [
        (["a", 1], TypeError, "Expected a tuple with exactly two items"),
        ("a, 1", TypeError, "Expected a tuple with exactly two items"),
        (None, TypeError, "Expected a tuple with exactly two items"),
        (("a",), ValueError, "Expected a tuple with exactly two items"),
        (("a", 1, 2), ValueError, "Expected a tuple with exactly two items"),
        ((), ValueError, "Expected a tuple with exactly two items"),
        ((1, 1), TypeError, "'int' object cannot be converted to 'str'"),
        (("a", 1.0), TypeError, "'float' object cannot be interpreted as an integer"),
        (("a", -1), OverflowError, "can't convert negative int to unsigned"),
        (("a", 2**64), OverflowError, "int too big to convert"),
        ((1, -1), TypeError, "'int' object cannot be converted to 'str'"),
    ],
    ids=repr,
)
def test_from_tuple_refuses(ob, error, message):
    with pytest.raises(error) as raised:
        ExternalObject.from_tuple(ob)
    assert type(raised.value) is error
    assert str(raised.value) == message


@pytest.mark.parametrize(
    ("text", "name", "id_"),
    [
        ("(a.b, 42)", "a.b", 42),
        ("a.b,7", "a.b", 7),
        ("  a.b ,  7  ", "a.b", 7),
        ("(a, 1", "a", 1),
        ("a, 1)", "a", 1),
        ("((a, 1))", "a", 1),
        ("x y, 3", "y", 3),
        ("a,b, 3", "b", 3),
        ("a, 12abc", "a", 12),
        ("a, 1, 2", "a", 1),
        ("a-b, 1", "a-b", 1),
        ("1,2", "1", 2),
        ("a, 007", "a", 7),
        ("a\t,\n5", "a", 5),
        ("a\r\n,\x0b\x0c 5", "a", 5),
        ("_x_, 1", "_x_", 1),
        ("shop.customer, 42", "shop.customer", 42),
        ("!!a, 1", "a", 1),
        (", 1 b, 2", "b", 2),
        ("a.b.c-d_e9, 0", "a.b.c-d_e9", 0),
        ("a; b, 1", "b", 1),
        ("a, 1844674407370955161", "a", 1844674407370955161),
        ("a, 18446744073709551610", "a", 2**64 - 6),
        ("a, 18446744073709551615", "a", 2**64 - 1),
    ],
)
def test_from_reference_string_reads(text, name, id_):
    assert ExternalObject.from_reference_string(text) == ExternalObject(name, id_)
    assert ExternalObject.from_reference_string(ob=text) != ExternalObject(name, id_ ^ 1)


# A model of the reference pattern for ASCII text: a run of name characters,
# white space, a comma, white space and decimal digits; the first match wins.
ASCII_REFERENCE = re.compile(r"(?P<name>[A-Za-z0-9_.\-]+)[\t-\r ]*,[\t-\r ]*(?P<id>[0-9]+)", re.ASCII)


def modelled_reference(text):
    if len(text) >= 2 and text[0] == "(" and text[-1] == ")":
        text = text[1:-1]
    found = ASCII_REFERENCE.search(text)
    if found is None or int(found["id"]) >= 2**64:
        return None
    return ExternalObject(found["name"], int(found["id"]))


def test_from_reference_string_agrees_with_a_model_on_random_ascii():
    # Pieces that make near misses likely: names, separators, digits, brackets
    # and the white space the pattern takes (\x1c is not white space to it).
    pieces = ["a", "Zz", "_", ".", "-", "9", "0071", ",", " ", "\t", "\n", "\x0b", "\x1c", "(", ")", ";", "!", "x1"]
    rng = random.Random(20261214)
    for _ in range(5000):
        text = "".join(rng.choice(pieces) for _ in range(rng.randint(0, 9)))
        expected = modelled_reference(text)
        if expected is None:
            with pytest.raises(ValueError) as raised:
                ExternalObject.from_reference_string(text)
            assert str(raised.value) == expected_text(text), text
        else:
            assert ExternalObject.from_reference_string(text) == expected, text


class Unprintable:
    def __str__(self):
        raise RuntimeError("no text for you")


class TextSubclass(str):
    def __str__(self):
        return "shown differently"


SHOWN_REFERENCE = ExternalObject("a", 1)


def expected_text(shown):
    return f"Expected a string with the format `(name, id)`, got '{shown}'"


@pytest.mark.parametrize(
    ("ob", "shown"),
    [
        ("(, 1)", "(, 1)"),
        ("()", "()"),
        ("", ""),
        ("a b", "a b"),
        ("a, -1", "a, -1"),
        ("a,", "a,"),
        (", 1", ", 1"),
        ("a 1", "a 1"),
        ("a, 18446744073709551616", "a, 18446744073709551616"),
        ("a, 99999999999999999999999", "a, 99999999999999999999999"),
        ("a: 1", "a: 1"),
        ("(a), 1", "(a), 1"),
        ("a\x1c, 1", "a\x1c, 1"),
        (("a", 1), "('a', 1)"),
        (None, "None"),
        (5, "5"),
        (b"a, 1", "b'a, 1'"),
        (SHOWN_REFERENCE, str(SHOWN_REFERENCE)),
        (TextSubclass("no reference"), "shown differently"),
    ],
    ids=repr,
)
def test_from_reference_string_refuses(ob, shown):
    with pytest.raises(ValueError) as raised:
        ExternalObject.from_reference_string(ob)
    assert type(raised.value) is ValueError
    assert str(raised.value) == expected_text(shown)


def test_from_reference_string_reads_str_subclasses_by_their_text():
    assert ExternalObject.from_reference_string(TextSubclass("(a, 1)")) == ExternalObject("a", 1)


def test_from_reference_string_passes_encoding_errors_unchanged():
    with pytest.raises(UnicodeEncodeError):
        ExternalObject.from_reference_string("a\udc80, 1")


class UnprintableText(str):
    def __str__(self):
        raise RuntimeError("no text for you")


@pytest.mark.parametrize(("ob", "shown"), [(Unprintable(), "Unprintable"), (UnprintableText("x"), "UnprintableText")])
def test_unprintable_argument_is_named_by_its_type(monkeypatch, ob, shown):
    reported = []
    monkeypatch.setattr(sys, "unraisablehook", reported.append)
    with pytest.raises(ValueError) as raised:
        ExternalObject.from_reference_string(ob)
    assert str(raised.value) == expected_text(f"<unprintable {shown} object>")
    assert len(reported) == 1
    assert type(reported[0].exc_value) is RuntimeError
    assert str(reported[0].exc_value) == "no text for you"
    assert reported[0].object is ob


REFLECTED = object()


class AlwaysEqual:
    def __eq__(self, other):
        return True

    def __ne__(self, other):
        return False

    def __gt__(self, other):
        return REFLECTED


@pytest.mark.parametrize(
    ("compare", "expected"),
    [
        (lambda: ExternalObject("a", 1) == ExternalObject("a", 1), True),
        (lambda: ExternalObject("a", 1) != ExternalObject("a", 1), False),
        (lambda: ExternalObject("a", 1) == ExternalObject("a", 2), False),
        (lambda: ExternalObject("a", 1) != ExternalObject("a", 2), True),
        (lambda: ExternalObject("a", 1) == ExternalObject("b", 1), False),
        (lambda: ExternalObject("a", 1) == ExternalObject("A", 1), False),
        (lambda: ExternalObject("a", 1) == ExternalObject("a ", 1), False),
        (lambda: ExternalObject("a", 1) == ("a", 1), False),
        (lambda: ExternalObject("a", 1) != ("a", 1), True),
        (lambda: ("a", 1) == ExternalObject("a", 1), False),
        (lambda: ExternalObject("a", 1) == AlwaysEqual(), True),
        (lambda: ExternalObject("a", 1) != AlwaysEqual(), False),
        (lambda: ExternalObject("a", 1) < AlwaysEqual(), REFLECTED),
        (lambda: ExternalObject("a", 1).__eq__(("a", 1)), NotImplemented),
        (lambda: ExternalObject("a", 1).__ne__(5), NotImplemented),
        (lambda: ExternalObject("a", 1).__lt__(5), NotImplemented),
        (lambda: ExternalObject("a", 1).__ge__(None), NotImplemented),
        (lambda: Sub("a", 1) == ExternalObject("a", 1), True),
        (lambda: ExternalObject("a", 1) == Sub("a", 1), True),
        (lambda: Sub("a", 1) != Sub("a", 2), True),
    ],
)
def test_equality(compare, expected):
    assert compare() is expected


@pytest.mark.parametrize(
    ("operator", "name"),
    [
        (lambda a, b: a < b, "Lt"),
        (lambda a, b: a <= b, "Le"),
        (lambda a, b: a > b, "Gt"),
        (lambda a, b: a >= b, "Ge"),
    ],
    ids=["lt", "le", "gt", "ge"],
)
def test_ordering(operator, name):
    for left, right in [
        (ExternalObject("a", 1), ExternalObject("b", 1)),
        (ExternalObject("a", 1), ExternalObject("a", 1)),
        (Sub("a", 1), ExternalObject("a", 2)),
    ]:
        with pytest.raises(TypeError) as raised:
            operator(left, right)
        assert str(raised.value) == f"Invalid cmp operator {name}"
    # Against another type: NotImplemented both ways, then the interpreter's own error.
    for other in [5, ("a", 1), None]:
        with pytest.raises(TypeError) as raised:
            operator(ExternalObject("a", 1), other)
        assert "Invalid cmp operator" not in str(raised.value)
        assert "not supported between instances of" in str(raised.value)


def test_unhashable_and_without_readable_fields():
    reference = ExternalObject("a", 1)
    with pytest.raises(TypeError):
        hash(reference)
    with pytest.raises(TypeError):
        {reference}
    for name in ["name", "id"]:
        with pytest.raises(AttributeError):
            getattr(reference, name)
    with pytest.raises(AttributeError):
        reference.name = "b"
    assert repr(reference).startswith("<solvane.ExternalObject object at 0x")


class Rich(ExternalObject):
    """A subclass with state and an initialiser of its own."""

    def __init__(self, name, id, note="none"):
        self.note = note

    def label(self):
        return f"rich {self.note}"


def test_subclasses_keep_their_class_but_readers_make_the_base():
    made = Sub("a", 1)
    assert type(made) is Sub and isinstance(made, ExternalObject)
    assert made == ExternalObject("a", 1)
    for reader, ob in [(Sub.from_tuple, ("a", 1)), (Sub.from_reference_string, "(a, 1)")]:
        read = reader(ob)
        assert type(read) is ExternalObject
        assert read == made
    rich = Rich("r", 2)
    rich.extra = [rich]  # a cycle through the instance dictionary
    assert rich.label() == "rich none" and rich.extra[0] is rich and rich == ExternalObject("r", 2)
    collected = weakref.ref(rich)
    del rich
    gc.collect()
    assert collected() is None
    with pytest.raises(TypeError) as raised:
        Rich("r", 2, note="x")
    assert str(raised.value) == "ExternalObject.__new__() got an unexpected keyword argument 'note'"


def test_subclass_instances_come_back_from_a_demand_as_the_base_class():
    demand = UnitaryDemand.default().replace_attr("r", Rich("r", 2))
    back = demand.attr("r")
    assert type(back) is ExternalObject
    assert back == Rich("r", 2)
    assert back is not demand.attr("r")


def test_documentation():
    assert ExternalObject.__text_signature__ == "(name, id)"
    assert ExternalObject.__doc__ == (
        "External objects represent values which live in an external namespace (like\n"
        "the model namespace of a business application) and have a identifiers or type [`std::uint64_t`]."
    )
    assert ExternalObject.__module__ == "solvane"
    assert ExternalObject.from_tuple.__text_signature__ == "($cls, ob)"
    assert ExternalObject.from_tuple.__doc__ == "Create an external object from a tuple of `(name, id)`."
    assert ExternalObject.from_reference_string.__text_signature__ == "($cls, ob)"
    assert ExternalObject.from_reference_string.__doc__ == (
        "Create an external object from a string with format `(name, id)` -- the\n"
        "parenthesis are optional, but they MUST match if present."
    )
    own = {name for name in vars(ExternalObject) if not name.startswith("__")}
    assert own == {"from_tuple", "from_reference_string"}
