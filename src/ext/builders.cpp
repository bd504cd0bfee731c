// The builder methods of Program that add one procedure without branches.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ext/containers.hpp"
#include "ext/floats.hpp"
#include "ext/formulas.hpp"
#include "ext/matrix.hpp"
#include "ext/program_methods.hpp"

namespace solvane::ext {
namespace {

using P = PyProcedure;
using convert::Float;
using convert::OwnedText;
using convert::Text;
using convert::UInt64;
using convert::UInt8;

// Each signature lists one parameter name more than its call gives converters: "index" comes first
// and is not among the converters, and the names after it follow the converters' order.
constexpr Signature<2> identity_signature{"Program", "add_identity_procedure", {"index", "proc"}};
constexpr Signature<2> undefined_signature{"Program", "add_undefined_procedure", {"index", "title"}};
constexpr Signature<2> constant_signature{"Program", "add_constant_procedure", {"index", "value"}};
constexpr Signature<2> getattr_signature{"Program", "add_getattr_procedure", {"index", "attr"}};
constexpr Signature<3> varname_signature{"Program", "add_varname_procedure", {"index", "varname", "default"}};
constexpr Signature<3> formula_signature{"Program", "add_formula_procedure", {"index", "code", "procedures"}};
constexpr Signature<2> ceil_signature{"Program", "add_ceil_procedure", {"index", "proc"}};
constexpr Signature<2> floor_signature{"Program", "add_floor_procedure", {"index", "proc"}};
constexpr Signature<4> round_signature{"Program", "add_round_procedure", {"index", "digits", "method", "proc"}};
constexpr Signature<3> setenv_signature{"Program", "add_setenv_procedure", {"index", "environment", "proc"}};
constexpr Signature<3> setfallback_signature{"Program", "add_setfallback_procedure", {"index", "environment", "proc"}};
constexpr Signature<2> matrix_signature{"Program", "add_matrix_procedure", {"index", "matrix"}};

// A variable map from its entries. Two keys of one dict give the same name
// only through str subclasses with an equality of their own; the later wins,
// as it does in a demand's attributes.
VariableMap variable_map(std::vector<std::pair<std::string, double>>&& entries) {
    // The map reserves one slot per entry, which may be more than it needs when names repeat; for
    // example, entries ("x", 1.0) and ("x", 2.0) leave the single variable x at 2.0.
    VariableMap variables;
    variables.reserve(entries.size());
    // Each name is moved out of `entries`, which the caller hands over as an rvalue and must not
    // read afterwards.
    for (auto& [name, value] : entries) variables.insert_or_assign(std::move(name), value);
    return variables;
}

using Environment = convert::Dict<Float>;

}  // namespace

// The one argument is a procedure index read by UInt64, so a negative int or one above 2^64 - 1 is
// refused before any procedure is built.
PyObject* add_identity_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<UInt64>(self, identity_signature, {args, nargsf, kwnames},
                                 [](ProcedureIndex proc) { return P{P::Identity{proc}}; });
}

// None gives a procedure without a title; a str is copied by OwnedText, so the title does not
// depend on the Python object after the call.
PyObject* add_undefined_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<convert::Optional<OwnedText>>(
        self, undefined_signature, {args, nargsf, kwnames},
        [](std::optional<std::string> title) { return P{P::ReturnUndefined{std::move(title)}}; });
}

// Float takes a float as it is, or anything PyFloat_AsDouble accepts; for example, the int 3 is
// stored as 3.0.
PyObject* add_constant_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<Float>(self, constant_signature, {args, nargsf, kwnames},
                                [](double value) { return P{P::ReturnConstant{value}}; });
}

// The attribute name is copied, because the procedure keeps it beyond the call.
PyObject* add_getattr_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<OwnedText>(self, getattr_signature, {args, nargsf, kwnames},
                                    [](std::string name) { return P{P::GetAttribute{std::move(name)}}; });
}

// The variable name is copied, and the default is read as a Float, so an int default such as 0
// becomes 0.0.
PyObject* add_varname_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<OwnedText, Float>(
        self, varname_signature, {args, nargsf, kwnames},
        [](std::string name, double fallback) { return P{P::GetVariable{std::move(name), fallback}}; });
}

// The code is only viewed (Text), and the procedure indices come from any sequence except a str,
// kept in iteration order.
PyObject* add_formula_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<Text, convert::Sequence<UInt64>>(
        self, formula_signature, {args, nargsf, kwnames},
        [](std::string_view code, std::vector<std::uint64_t> procedures) {
            // The view of the code is parsed here, while the caller's str still holds it; only the
            // parsed formula and the indices go into the procedure.
            return P{P::Formula{formula_from_code(code), std::move(procedures)}};
        });
}

// The argument is the index of the procedure whose result is taken; floor below is built the same
// way.
PyObject* add_ceil_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<UInt64>(self, ceil_signature, {args, nargsf, kwnames},
                                 [](ProcedureIndex proc) { return P{P::Ceil{proc}}; });
}

PyObject* add_floor_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<UInt64>(self, floor_signature, {args, nargsf, kwnames},
                                 [](ProcedureIndex proc) { return P{P::Floor{proc}}; });
}

// The converters run in signature order: digits must be between 0 and 255 (UInt8), method is a
// str, and proc is an index.
PyObject* add_round_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<UInt8, Text, UInt64>(
        self, round_signature, {args, nargsf, kwnames},
        [](std::uint8_t digits, std::string_view method, ProcedureIndex proc) {
            // parse_method reads the method's view during the call, so no text is kept.
            return P{P::Round{digits, parse_method(method), proc}};
        });
}

// The environment is a dict from str to float whose entries come in dictionary order; variable_map
// turns them into a VariableMap before the procedure is built.
PyObject* add_setenv_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<Environment, UInt64>(
        self, setenv_signature, {args, nargsf, kwnames},
        [](Environment::value_type environment, ProcedureIndex proc) {
            return P{P::SetEnv{variable_map(std::move(environment)), proc}};
        });
}

// The conversion is the same as for add_setenv_procedure; only the procedure alternative it builds
// differs.
PyObject* add_setfallback_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return add_procedure<Environment, UInt64>(
        self, setfallback_signature, {args, nargsf, kwnames},
        [](Environment::value_type environment, ProcedureIndex proc) {
            return P{P::SetFallback{variable_map(std::move(environment)), proc}};
        });
}

PyObject* add_matrix_procedure(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    // The Reading holds a shared borrow on the matrix builder while its rows are read into the
    // procedure.
    return add_procedure<convert::MatrixRef>(self, matrix_signature, {args, nargsf, kwnames},
                                             [](const Reading<MatrixBuilder>& matrix) { return P{P::Matrix{matrix->rows}}; });
}

}  // namespace solvane::ext
