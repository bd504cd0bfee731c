/*
 * Binds the Program class to Python. `__new__` builds a Program with an optional initial capacity.
 * `copy` reads the object under a `Reading` hold and wraps a copy of it in a new instance. The
 * method table routes each `add_` builder and `execute` call through the vector-call convention.
 * `Program::add` hands each procedure to the VM and turns a refused one into a ValueError. The VM
 * table and the entry-point index are the state that every builder call changes and that every
 * execution reads.
 */
#include "ext/program.hpp"

#include <string>
#include <variant>

#include "ext/program_methods.hpp"

namespace solvane::ext {
namespace {

// The Python exception of a procedure the table refused.
[[noreturn]] void vmerror_to_pyerr(const VMError& error) {
    // The index is formatted once so that both messages share it; for example, index 7 gives
    // "Duplicated procedure index: 7".
    const std::string index = std::to_string(error.index);
    // The switch has no default, so it covers only the two named kinds; each named case raises.
    switch (error.kind) {
        case VMError::Kind::DuplicatedProcedure: raise(PyExc_ValueError, "Duplicated procedure index: " + index);
        case VMError::Kind::MissingProcedure: raise(PyExc_ValueError, "Missing procedure index " + index);
    }
    // Reached only for a kind value outside the two named ones; it keeps the function from
    // returning, as `[[noreturn]]` requires.
    internal_failure("unknown kind of procedure table error");
}

// The signature for `bind`: class "Program", method "__new__" and the single parameter "capacity".
constexpr Signature<1> new_signature{"Program", "__new__", {"capacity"}, 0, 0};

// Called as the type's `__new__`. An absent or None capacity builds the VM with its default
// constructor, while a number is passed to `with_capacity`. The instance is created as `type`, so
// a subclass gets an object of its own type, and `release` hands the new reference to the
// interpreter.
PyObject* new_program(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        // The structured binding takes the single converted argument, an optional 64-bit unsigned
        // value.
        const auto [capacity] = bind(new_signature, args, kwargs).convert<convert::Optional<convert::UInt64>>();
        return new_instance(type, Program(capacity)).release();
    });
}

// The `Reading` hold is kept while the Program is copied, so the copy is taken in one step.
// `Py_TYPE(self)` makes the copy the same Python type as the original.
PyObject* copy(PyObject* self, PyObject*) {
    return guarded_object([&] {
        const Reading<Program> program(self);
        // The copy keeps the original's entry point, because `procedure_index_` is copied with the
        // VM.
        return new_instance(Py_TYPE(self), Program(*program)).release();
    });
}

// Getter for the `procedure_index` attribute; its closure argument is unused. Until the first
// successful add it reports 0, the member's initial value.
PyObject* procedure_index(PyObject* self, void*) {
    return guarded_object([&] {
        const Reading<Program> program(self);
        // `check` guards the pointer returned by `PyLong_FromSize_t` before it is wrapped and
        // released.
        return check(PyLong_FromSize_t(program->procedure_index())).release();
    });
}

// These flags tell the interpreter that each method has the VectorMethod shape: an argument array,
// `nargsf` and keyword names.
constexpr int vector_call = METH_FASTCALL | METH_KEYWORDS;

// Each entry casts its body to `PyCFunction` through `as_method`, and the flags tell the
// interpreter the real signature. Docstrings of the form "name(...)\n--\n\n" give CPython the text
// signature. The all-null entry ends the table.
PyMethodDef methods[] = {
    {"copy", as_method(copy), METH_NOARGS,
     "copy($self)\n--\n\n"
     "Make a deep copy of the program.\n\n"
     "You can use this to cache programs that need further procedures.\n"
     "After you created a program, you may want enclose its top procedure\n"
     "as the sup-procedure, but keep the original program unaffected.\n"},
    {"add_identity_procedure", as_method(add_identity_procedure), vector_call,
     "add_identity_procedure(index: ProcedureIndex, proc: ProcedureIndex, /)\n--\n\n"
     "Add an IdentityProcedure to the current program with the given `index`"},
    {"add_undefined_procedure", as_method(add_undefined_procedure), vector_call,
     "add_undefined_procedure(index: int, title: str = None)\n--\n\n"
     "Add an UndefinedProcedure to the current program with the given `index`."},
    {"add_constant_procedure", as_method(add_constant_procedure), vector_call,
     "add_constant_procedure(index: int, title: str = None)\n--\n\n"
     "Add a ConstantProcedure to the current program with the given `index`."},
    {"add_getattr_procedure", as_method(add_getattr_procedure), vector_call,
     "add_getattr_procedure(index: int, attr: str)\n--\n\n"
     "Add a GetAttributeProcedure to the current program with the given\n"
     "`index`."},
    {"add_varname_procedure", as_method(add_varname_procedure), vector_call,
     "add_varname_procedure(index: ProcedureIndex, varname: str, default: float, /)\n--\n\n"
     "Add a GetAttributeProcedure to the current program with the given\n"
     "`index`."},
    {"add_formula_procedure", as_method(add_formula_procedure), vector_call,
     "add_formula_procedure(index: ProcedureIndex, code: str, procedures: List[ProcedureIndex])\n--\n\n"
     "Add a FormulaProcedure to the current program with the given `index`.\n\n"
     "All sub-procedures must have been already added to the program.\n"
     "Otherwise, raise a ValueError."},
    {"add_ceil_procedure", as_method(add_ceil_procedure), vector_call,
     "add_ceil_procedure(index: ProcedureIndex, proc: ProcedureIndex, /)\n--\n\n"
     "Add a CeilRoundingProcedure to the current program with the given\n"
     "`index`."},
    {"add_floor_procedure", as_method(add_floor_procedure), vector_call,
     "add_floor_procedure(index: ProcedureIndex, proc: ProcedureIndex, /)\n--\n\n"
     "Add a FloorRoundingProcedure to the current program with the given\n"
     "`index`."},
    {"add_round_procedure", as_method(add_round_procedure), vector_call,
     "add_round_procedure(index: ProcedureIndex, digits: int, proc: ProcedureIndex, /)\n--\n\n"
     "Add a RoundProcedure to the current program with the given\n"
     "`index`."},
    {"add_setenv_procedure", as_method(add_setenv_procedure), vector_call,
     "add_setenv_procedure(index: ProcedureIndex, env: Mapping[str, float],  proc: ProcedureIndex, /)\n--\n\n"
     "Add a SetEnvProcedure to the current program with the given `index`."},
    {"add_setfallback_procedure", as_method(add_setfallback_procedure), vector_call,
     "add_setfallback_procedure(index: ProcedureIndex, env: Mapping[str, float],  proc: ProcedureIndex, /)\n--\n\n"
     "Add a SetFallbackEnvProcedure to the current program with the given\n"
     "`index`."},
    {"add_branching_procedure_with_validity_pred", as_method(add_branching_procedure_with_validity_pred), vector_call,
     "add_branching_procedure_with_validity_pred(index: ProcedureIndex, branches: Sequence[Tuple[datetime, datetime, "
     "ProcedureIndex]], otherwise_procedure: Optional[ProcedureIndex], backtrack: bool, /)\n--\n\n"
     "Add a branching procedure with branches using ValidityPredicate.\n\n"
     "If `backtrack` is True we create a BacktrackingBranchingProcedure\n"
     "instead of the BranchingProcedure."},
    {"add_branching_procedure_with_execution_pred", as_method(add_branching_procedure_with_execution_pred),
     vector_call,
     "add_branching_procedure_with_execution_pred(index: ProcedureIndex, branches: Sequence[Tuple[datetime, "
     "datetime, ProcedureIndex]], otherwise_procedure: Optional[ProcedureIndex], backtrack: bool, /)\n--\n\n"
     "Add a branching procedure with branches using ExecutionPredicate.\n\n"
     "If `backtrack` is True we create a BacktrackingBranchingProcedure\n"
     "instead of the BranchingProcedure."},
    {"add_branching_procedure_with_quantity_pred", as_method(add_branching_procedure_with_quantity_pred), vector_call,
     "add_branching_procedure_with_quantity_pred(index: ProcedureIndex, branches: Sequence[Tuple[float, float, "
     "ProcedureIndex]], otherwise_procedure: Optional[ProcedureIndex], backtrack: bool, /)\n--\n\n"
     "Add a branching procedure with branches using QuantityPredicate.\n\n"
     "If `backtrack` is True we create a BacktrackingBranchingProcedure\n"
     "instead of the BranchingProcedure."},
    {"add_branching_procedure_with_match_attr_pred", as_method(add_branching_procedure_with_match_attr_pred),
     vector_call,
     "add_branching_procedure_with_match_attr_pred(index: ProcedureIndex, branches: Sequence[Tuple[AttrId, "
     "CustomValue, ProcedureIndex]], otherwise_procedure: Optional[ProcedureIndex], backtrack: bool, /)\n--\n\n"
     "Add a branching procedure with branches using MatchesAttributePredicate\n\n"
     "If `backtrack` is True we create a BacktrackingBranchingProcedure\n"
     "instead of the BranchingProcedure.\n\n"
     "In this implementation, the type AttrId is just a string (we assume\n"
     "these attributes are always from the commodity).  The type CustomValue\n"
     "can be numbers (float, and int), strings, datetime, timedelta and\n"
     "`ExternalObject`:class:\n"},
    {"add_branching_procedure_with_attr_in_range_pred", as_method(add_branching_procedure_with_attr_in_range_pred),
     vector_call,
     "add_branching_procedure_with_attr_in_range_pred(index: ProcedureIndex, branches: Sequence[Tuple[AttrId, "
     "CustomValue, CustomValue, ProcedureIndex]], otherwise_procedure: Optional[ProcedureIndex], backtrack: bool, "
     "/)\n--\n\n"
     "Add a branching procedure with branches using AttributeInRangePredicate\n\n"
     "If `backtrack` is True we create a BacktrackingBranchingProcedure\n"
     "instead of the BranchingProcedure.\n\n"
     "In this implementation, the type AttrId is just a string (we assume\n"
     "these attributes are always from the commodity).  The type CustomValue\n"
     "can be numbers (float, and int), strings, datetime, timedelta and\n"
     "`ExternalObject`:class:\n"},
    {"add_matrix_procedure", as_method(add_matrix_procedure), vector_call,
     "add_matrix_procedure($self, index, matrix)\n--\n\n"
     "Add a matrix procedure to the program."},
    {"execute", as_method(execute), vector_call,
     "execute($self, demand, undefined)\n--\n\n"
     "Execute the program on a given unitary demand.  The value of `undefined`\n"
     "is any Python object which is passed back when the program returns\n"
     "Undefined."},
    {"execute_many", as_method(execute_many), vector_call, "execute_many($self, demands, undefined)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// One attribute, read-only because its setter is null; the all-null entry ends the table.
PyGetSetDef attributes[] = {
    {"procedure_index", procedure_index, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Ties the Program type to its Python name, its text signature "(capacity=None)", its docstring,
// `new_program` as constructor, and the method and attribute tables above.
constexpr ClassDeclaration declaration = declare_class<Program>(
    "Program", "(capacity=None)",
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
    "- The methods that execute the program for a given demand.",
    new_program, {.methods = methods, .attributes = attributes});

}  // namespace

// `add_procedure` yields either the index that was added or a VMError. On an error the call raises
// before `procedure_index_` is touched, so the entry point stays as it was. On success the added
// procedure becomes the new entry point.
void Program::add(ProcedureIndex index, PyProcedure procedure) {
    auto added = vm_.add_procedure(index, std::move(procedure));
    // `vmerror_to_pyerr` never returns, so execution continues past this line only when the
    // variant holds an index.
    if (const auto* error = std::get_if<VMError>(&added)) vmerror_to_pyerr(*error);
    // `std::get` here cannot find the error alternative, because that case left the function on
    // the line above.
    procedure_index_ = std::get<ProcedureIndex>(added);
}

// Built at namespace scope from the constexpr declaration. It is declared `extern` in program.hpp,
// so other translation units refer to this one object.
ClassObject program_class{declaration};

}  // namespace solvane::ext
