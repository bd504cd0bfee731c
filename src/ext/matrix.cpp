/*
 * Defines the Python classes MatrixRow and MatrixProcedure, which build a pricing matrix step by
 * step. MatrixRow methods append conditions, variables and defaults to a MatrixRowBuilder through
 * call_mutating, each with its own signature and converters. MatrixProcedure.add_row takes a row
 * and a result, refuses a formula that refers to sub-procedures, flattens the row into cells and
 * appends it to the MatrixBuilder, so rows keep the order in which they were added. Two templates,
 * add_condition and add_binding, supply the bodies of all ten row methods.
 */
#include "ext/matrix.hpp"

#include <string>
#include <variant>

#include "ext/conversions.hpp"
#include "ext/datetimes.hpp"
#include "ext/formulas.hpp"
#include "ext/methods.hpp"
#include "ext/typed_values.hpp"

namespace solvane::ext {
namespace {

using Condition = MatrixCondition<SolvanePyTypes>;
using Cell = MatrixCell<SolvanePyTypes>;

// Both constructors take no arguments, and binding against these signatures only checks the call.
constexpr Signature<0> row_new{"MatrixRow", "__new__", {}};
constexpr Signature<0> matrix_new{"MatrixProcedure", "__new__", {}};

// Shared constructor body: the signature is a template argument so each class's errors carry its
// own name, and the value is default-constructed with the type Python passed in.
template <class T, const Signature<0>& signature>
PyObject* new_empty(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        bind(signature, args, kwargs);
        return new_instance(type, T{}).release();
    });
}

// A MatrixRow method that appends the condition `Made` built from its converted arguments.
template <class Made, const auto& signature, class... Converters>
PyObject* add_condition(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    // The converted values go in Converters order into Made's braced initialisation, so the
    // converter list must follow Made's field order; add_condition_quantity_in_range(1.0, 5.0)
    // appends Condition{QuantityInRange{1.0, 5.0}}.
    return call_mutating<MatrixRowBuilder, Converters...>(
        self, signature, {args, nargsf, kwnames}, [](MatrixRowBuilder& row, auto&&... values) {
            row.conditions.push_back(Condition{Made{std::forward<decltype(values)>(values)...}});
        });
}

// A MatrixRow method that appends a (variable, value) pair to `bindings`.
template <std::vector<MatrixRowBuilder::Binding> MatrixRowBuilder::*bindings, const auto& signature>
PyObject* add_binding(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    // The member pointer picks variables or defaults, so add_variable and add_default share this
    // body; nothing checks for an existing name, so add_variable("x", 1) then add_variable("x", 2)
    // keeps both pairs in that order.
    return call_mutating<MatrixRowBuilder, convert::OwnedText, convert::Float>(
        self, signature, {args, nargsf, kwnames},
        [](MatrixRowBuilder& row, std::string name, double value) { (row.*bindings).emplace_back(std::move(name), value); });
}

// The class and method names here appear in argument errors, and bind matches keyword arguments
// against these parameter names.
constexpr Signature<2> demand_date_in_range{"MatrixRow", "add_condition_demand_date_in_range", {"start", "end"}};
constexpr Signature<1> demand_date_is{"MatrixRow", "add_condition_demand_date_is", {"date"}};
constexpr Signature<2> start_date_in_range{"MatrixRow", "add_condition_start_date_in_range", {"start", "end"}};
constexpr Signature<1> start_date_is{"MatrixRow", "add_condition_start_date_is", {"date"}};
constexpr Signature<2> quantity_in_range{"MatrixRow", "add_condition_quantity_in_range", {"min", "max"}};
constexpr Signature<1> quantity_is{"MatrixRow", "add_condition_quantity_is", {"quantity"}};
constexpr Signature<3> attr_in_range{"MatrixRow", "add_condition_attr_in_range", {"attr", "lower", "upper"}};
constexpr Signature<2> attr_is{"MatrixRow", "add_condition_attr_is", {"attr", "value"}};
constexpr Signature<2> variable{"MatrixRow", "add_variable", {"variable", "value"}};
constexpr Signature<2> default_value{"MatrixRow", "add_default", {"variable", "value"}};

using convert::DateTime;
using convert::Float;
using convert::OwnedText;
using convert::Typed;

// Dates go through convert::DateTime, so datetimes with a time zone or a fold are refused;
// attribute bounds and values go through convert::Typed.
PyMethodDef row_methods[] = {
    {"add_condition_demand_date_in_range",
     as_method(add_condition<Condition::DemandDateInRange, demand_date_in_range, DateTime, DateTime>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_demand_date_in_range($self, start, end)\n--\n\n"
     "Add a condition checking the demand's date is in the range `start`,\n"
     "`end` (excluding `end`)."},
    {"add_condition_demand_date_is", as_method(add_condition<Condition::DemandDateIs, demand_date_is, DateTime>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_demand_date_is($self, date)\n--\n\n"
     "Add a condition checking the demand's date is exactly a given value."},
    {"add_condition_start_date_in_range",
     as_method(add_condition<Condition::ExecutionDateInRange, start_date_in_range, DateTime, DateTime>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_start_date_in_range($self, start, end)\n--\n\n"
     "Add a condition checking the commodities's date are all in the range\n"
     "`start`, `end` (excluding `end`)."},
    {"add_condition_start_date_is", as_method(add_condition<Condition::ExecutionDateIs, start_date_is, DateTime>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_start_date_is($self, date)\n--\n\n"
     "Add a condition checking the commodities's date are all the given\n"
     "value."},
    {"add_condition_quantity_in_range",
     as_method(add_condition<Condition::QuantityInRange, quantity_in_range, Float, Float>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_quantity_in_range($self, min, max)\n--\n\n"
     "Add a condition checking the requests' quantities are all in the range\n"
     "`start`, `end` (excluding `end`)."},
    {"add_condition_quantity_is", as_method(add_condition<Condition::QuantityIs, quantity_is, Float>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_quantity_is($self, quantity)\n--\n\n"
     "Add a condition checking the requests' quantities are all the given\n"
     "value."},
    {"add_condition_attr_in_range",
     as_method(add_condition<Condition::AttributeInRange, attr_in_range, OwnedText, Typed, Typed>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_attr_in_range($self, attr, lower, upper)\n--\n\n"
     "Add a condition checking that the attribute named `attr` has a value\n"
     "in the range `start`, `end` (excluded) for all the commodities in the\n"
     "demand."},
    {"add_condition_attr_is", as_method(add_condition<Condition::AttributeIs, attr_is, OwnedText, Typed>),
     METH_FASTCALL | METH_KEYWORDS,
     "add_condition_attr_is($self, attr, value)\n--\n\n"
     "Add a condition checking that the attribute named `attr` has the given\n"
     "value for all the commodities in the demand."},
    {"add_variable", as_method(add_binding<&MatrixRowBuilder::variables, variable>), METH_FASTCALL | METH_KEYWORDS,
     "add_variable($self, variable, value)\n--\n\n"
     "Set the value of the given variable.  This overrides the value of the\n"
     "variable.  The scope of this binding is just the row."},
    {"add_default", as_method(add_binding<&MatrixRowBuilder::defaults, default_value>), METH_FASTCALL | METH_KEYWORDS,
     "add_default($self, variable, value)\n--\n\n"
     "Set the default value of the given variable.  This doesn't overrides\n"
     "the value of the variable, only sets the default. The scope of this\n"
     "default is just the row."},
    {nullptr, nullptr, 0, nullptr},
};

// The result of a row: text is a formula, anything else a number.
struct FormulaOrResult {
    using value_type = std::variant<formulae::Formula, double>;
    // Text is tested first, so "2.5" is parsed as a formula, while 2 or 2.5 and any other non-text
    // object are handed to convert::Float.
    static value_type convert(PyObject* object) {
        if (PyUnicode_Check(object)) return formula_from_code(convert::Text::convert(object));
        return convert::Float::convert(object);
    }
};

// The cells of a row: its conditions first, then its variables, then its defaults.
std::vector<Cell> cells_of(MatrixRowBuilder&& row) {
    // Sized once for every cell, so the pushes never reallocate; a row with two conditions, one
    // variable and one default gives four cells in the order condition, condition, variable,
    // default.
    std::vector<Cell> cells;
    cells.reserve(row.conditions.size() + row.variables.size() + row.defaults.size());
    // Moves out of the row's vectors, which is why the row is taken by rvalue and must not be used
    // afterwards.
    for (Condition& condition : row.conditions) cells.push_back({Cell::Condition{std::move(condition)}});
    for (auto& [name, value] : row.variables) cells.push_back({Cell::Variable{std::move(name), value}});
    for (auto& [name, value] : row.defaults) cells.push_back({Cell::Default{std::move(name), value}});
    return cells;
}

constexpr Signature<2> add_row_signature{"MatrixProcedure", "add_row", {"row", "code"}};

// The row arrives as a MatrixRowBuilder value owned by the lambda, which cells_of empties; the
// matrix keeps only the resulting cells.
PyObject* add_row(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    using RowCopy = convert::CopyOf<MatrixRowBuilder, matrix_row_class>;
    return call_mutating<MatrixBuilder, RowCopy, FormulaOrResult>(
        self, add_row_signature, {args, nargsf, kwnames},
        [](MatrixBuilder& matrix, MatrixRowBuilder row, std::variant<formulae::Formula, double> result) {
            // A row's formula sees the row's variables and nothing else.
            if (const auto* formula = std::get_if<formulae::Formula>(&result)) {
                // Any positive max_substep_index is refused; for 3 the ValueError reads
                // "Unexpected sub-procedures in Matrix result specification, found 3". The check
                // comes before the push, so a refused row leaves the matrix unchanged.
                if (const std::size_t found = formula->max_substep_index(); found > 0) {
                    raise(PyExc_ValueError,
                          "Unexpected sub-procedures in Matrix result specification, found " + std::to_string(found));
                }
            }
            // Rows are appended in call order, the order that the class docstring's first-match
            // rule follows.
            matrix.rows.push_back({cells_of(std::move(row)), std::move(result)});
        });
}

PyMethodDef matrix_methods[] = {
    {"add_row", as_method(add_row), METH_FASTCALL | METH_KEYWORDS,
     "add_row(self, row, code)\n--\n\n"
     "Add a row to the matrix.\n\n"
     ":param row: The conditions, variables and defaults in a row\n"
     ":type row: `MatrixRow`:class:\n\n"
     ":param code: The result or formula code.  If `code` is a string, it\n"
     "             will be regarded as a formula.  If it is a number, then\n"
     "             it's a direct result.\n"
     ":type code: int | float | str"},
    {nullptr, nullptr, 0, nullptr},
};

constexpr ClassDeclaration row_declaration =
    declare_class<MatrixRowBuilder>("MatrixRow", "()", "The row of conditions, variables and defaults.\n",
                                    new_empty<MatrixRowBuilder, row_new>, {.methods = row_methods});

// add_row is the only method in the table, so Python cannot read or remove rows through this
// class.
constexpr ClassDeclaration matrix_declaration = declare_class<MatrixBuilder>(
    "MatrixProcedure", "()",
    "A procedure which computes prices based on a matrix.\n\n"
    "Each row has many conditions, variables, defaults and a result.  All the\n"
    "conditions must match in order to get the result.  The first row for which\n"
    "the demand matches all conditions returns.\n\n"
    "If no row matches, signal a backtrack or return Undefined.\n",
    new_empty<MatrixBuilder, matrix_new>, {.methods = matrix_methods});

}  // namespace

// Exported so that add_row's RowCopy converter can check its row argument against
// matrix_row_class.
ClassObject matrix_row_class{row_declaration};
ClassObject matrix_procedure_class{matrix_declaration};

}  // namespace solvane::ext
