"""The documentation and text signatures that Program, MatrixRow and
MatrixProcedure store: each is "<name><signature>\\n--\\n\\n<body>", which the
interpreter splits into __text_signature__ and __doc__."""

import copy

import pytest

from solvane._lowlevel import MatrixProcedure, MatrixRow, Program

PROGRAM_DOC = (
    "A representation of a pricing program.\n\n"
    "This class has a very *delicate* API, so you might want to use\n"
    "`create_program`:func: instead.\n\n"
    "You must comply with the following rules:\n\n"
    "- Each procedure is identified uniquely by an integer (`std::size_t`). All methods\n"
    "  take an `index` parameter for this purpose.\n\n"
    "  Trying to reuse an index will raise a ValueError.\n\n"
    "- For procedures that take sub-procedures, you must first add the\n"
    "  sub-procedures and use the given identifiers to refer to them.\n\n"
    "- The last procedure added to the program is the entry point of the pricing\n"
    "  program.\n\n"
    "The API has two broad groups of methods:\n\n"
    "- The methods ``add_`` to create the program (though you should use\n"
    "  `create_program`:func:), which update the Program's default the procedure.\n\n"
    "- The methods that execute the program for a given demand."
)

MATRIX_DOC = (
    "A procedure which computes prices based on a matrix.\n\n"
    "Each row has many conditions, variables, defaults and a result.  All the\n"
    "conditions must match in order to get the result.  The first row for which\n"
    "the demand matches all conditions returns.\n\n"
    "If no row matches, signal a backtrack or return Undefined.\n"
)


@pytest.mark.parametrize(
    ("cls", "doc"),
    [(Program, PROGRAM_DOC), (MatrixProcedure, MATRIX_DOC), (MatrixRow, "The row of conditions, variables and defaults.\n")],
)
def test_class_documentation(cls, doc):
    assert cls.__doc__ == doc
    assert cls.__module__ == "solvane"


def test_class_text_signatures():
    assert Program.__text_signature__ == "(capacity=None)"
    assert MatrixProcedure.__text_signature__ == "()"
    assert MatrixRow.__text_signature__ == "()"


BRANCHING_BODY = (
    "If `backtrack` is True we create a BacktrackingBranchingProcedure\n"
    "instead of the BranchingProcedure."
)
ATTRIBUTE_TYPES = (
    "In this implementation, the type AttrId is just a string (we assume\n"
    "these attributes are always from the commodity).  The type CustomValue\n"
    "can be numbers (float, and int), strings, datetime, timedelta and\n"
    "`ExternalObject`:class:\n"
)


def branching_signature(tuple_types):
    return (f"(index: ProcedureIndex, branches: Sequence[Tuple[{tuple_types}, ProcedureIndex]], "
            "otherwise_procedure: Optional[ProcedureIndex], backtrack: bool, /)")


# Program's methods in registration order: text signature and documentation.
PROGRAM_METHODS = [
    ("copy", "($self)",
     "Make a deep copy of the program.\n\n"
     "You can use this to cache programs that need further procedures.\n"
     "After you created a program, you may want enclose its top procedure\n"
     "as the sup-procedure, but keep the original program unaffected.\n"),
    ("add_identity_procedure", "(index: ProcedureIndex, proc: ProcedureIndex, /)",
     "Add an IdentityProcedure to the current program with the given `index`"),
    ("add_undefined_procedure", "(index: int, title: str = None)",
     "Add an UndefinedProcedure to the current program with the given `index`."),
    ("add_constant_procedure", "(index: int, title: str = None)",
     "Add a ConstantProcedure to the current program with the given `index`."),
    ("add_getattr_procedure", "(index: int, attr: str)",
     "Add a GetAttributeProcedure to the current program with the given\n`index`."),
    ("add_varname_procedure", "(index: ProcedureIndex, varname: str, default: float, /)",
     "Add a GetAttributeProcedure to the current program with the given\n`index`."),
    ("add_formula_procedure", "(index: ProcedureIndex, code: str, procedures: List[ProcedureIndex])",
     "Add a FormulaProcedure to the current program with the given `index`.\n\n"
     "All sub-procedures must have been already added to the program.\nOtherwise, raise a ValueError."),
    ("add_ceil_procedure", "(index: ProcedureIndex, proc: ProcedureIndex, /)",
     "Add a CeilRoundingProcedure to the current program with the given\n`index`."),
    ("add_floor_procedure", "(index: ProcedureIndex, proc: ProcedureIndex, /)",
     "Add a FloorRoundingProcedure to the current program with the given\n`index`."),
    ("add_round_procedure", "(index: ProcedureIndex, digits: int, proc: ProcedureIndex, /)",
     "Add a RoundProcedure to the current program with the given\n`index`."),
    ("add_setenv_procedure", "(index: ProcedureIndex, env: Mapping[str, float],  proc: ProcedureIndex, /)",
     "Add a SetEnvProcedure to the current program with the given `index`."),
    ("add_setfallback_procedure", "(index: ProcedureIndex, env: Mapping[str, float],  proc: ProcedureIndex, /)",
     "Add a SetFallbackEnvProcedure to the current program with the given\n`index`."),
    ("add_branching_procedure_with_validity_pred", branching_signature("datetime, datetime"),
     "Add a branching procedure with branches using ValidityPredicate.\n\n" + BRANCHING_BODY),
    ("add_branching_procedure_with_execution_pred", branching_signature("datetime, datetime"),
     "Add a branching procedure with branches using ExecutionPredicate.\n\n" + BRANCHING_BODY),
    ("add_branching_procedure_with_quantity_pred", branching_signature("float, float"),
     "Add a branching procedure with branches using QuantityPredicate.\n\n" + BRANCHING_BODY),
    ("add_branching_procedure_with_match_attr_pred", branching_signature("AttrId, CustomValue"),
     "Add a branching procedure with branches using MatchesAttributePredicate\n\n" + BRANCHING_BODY + "\n\n"
     + ATTRIBUTE_TYPES),
    ("add_branching_procedure_with_attr_in_range_pred", branching_signature("AttrId, CustomValue, CustomValue"),
     "Add a branching procedure with branches using AttributeInRangePredicate\n\n" + BRANCHING_BODY + "\n\n"
     + ATTRIBUTE_TYPES),
    ("add_matrix_procedure", "($self, index, matrix)", "Add a matrix procedure to the program."),
    ("execute", "($self, demand, undefined)",
     "Execute the program on a given unitary demand.  The value of `undefined`\n"
     "is any Python object which is passed back when the program returns\nUndefined."),
    ("execute_many", "($self, demands, undefined)", None),
]

ROW_METHODS = [
    ("add_condition_demand_date_in_range", "($self, start, end)",
     "Add a condition checking the demand's date is in the range `start`,\n`end` (excluding `end`)."),
    ("add_condition_demand_date_is", "($self, date)",
     "Add a condition checking the demand's date is exactly a given value."),
    ("add_condition_start_date_in_range", "($self, start, end)",
     "Add a condition checking the commodities's date are all in the range\n`start`, `end` (excluding `end`)."),
    ("add_condition_start_date_is", "($self, date)",
     "Add a condition checking the commodities's date are all the given\nvalue."),
    ("add_condition_quantity_in_range", "($self, min, max)",
     "Add a condition checking the requests' quantities are all in the range\n`start`, `end` (excluding `end`)."),
    ("add_condition_quantity_is", "($self, quantity)",
     "Add a condition checking the requests' quantities are all the given\nvalue."),
    ("add_condition_attr_in_range", "($self, attr, lower, upper)",
     "Add a condition checking that the attribute named `attr` has a value\n"
     "in the range `start`, `end` (excluded) for all the commodities in the\ndemand."),
    ("add_condition_attr_is", "($self, attr, value)",
     "Add a condition checking that the attribute named `attr` has the given\n"
     "value for all the commodities in the demand."),
    ("add_variable", "($self, variable, value)",
     "Set the value of the given variable.  This overrides the value of the\n"
     "variable.  The scope of this binding is just the row."),
    ("add_default", "($self, variable, value)",
     "Set the default value of the given variable.  This doesn't overrides\n"
     "the value of the variable, only sets the default. The scope of this\ndefault is just the row."),
]

ADD_ROW_DOC = "\n".join([
    "Add a row to the matrix.",
    "",
    ":param row: The conditions, variables and defaults in a row",
    ":type row: `MatrixRow`:class:",
    "",
    ":param code: The result or formula code.  If `code` is a string, it",
    "             will be regarded as a formula.  If it is a number, then",
    "             it's a direct result.",
    ":type code: int | float | str",
])


def own_methods(cls):
    return [name for name, value in vars(cls).items() if callable(value) and not name.startswith("__")]


@pytest.mark.parametrize(
    ("cls", "methods"),
    [(Program, PROGRAM_METHODS), (MatrixRow, ROW_METHODS),
     (MatrixProcedure, [("add_row", "(self, row, code)", ADD_ROW_DOC)])],
    ids=["Program", "MatrixRow", "MatrixProcedure"],
)
def test_methods_documentation_in_registration_order(cls, methods):
    assert own_methods(cls) == [name for name, _, _ in methods]
    for name, signature, doc in methods:
        method = getattr(cls, name)
        assert (name, method.__text_signature__) == (name, signature)
        assert (name, method.__doc__) == (name, doc)


def test_program_has_one_attribute_besides_its_methods():
    expected = {name for name, _, _ in PROGRAM_METHODS} | {"procedure_index", "__doc__", "__module__", "__new__"}
    assert set(vars(Program)) == expected
    # No copy protocol of its own: copy() is the way to duplicate a program.
    with pytest.raises(TypeError):
        copy.copy(Program())
