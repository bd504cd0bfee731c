/*
 * Exposes float_round to Python. It converts the value, the number of places and the
 * rounding-method name, maps the name to a RoundingMethod with parse_method, and returns round's
 * result as a new float.
 */
#include "ext/floats.hpp"

#include <string>

#include "ext/arguments.hpp"
#include "ext/methods.hpp"
#include "ext/conversions.hpp"

namespace solvane::ext {
namespace {

// No class name, since float_round is a module-level function.
constexpr Signature<3> float_round_signature{
    nullptr, "float_round", {"value", "precision_digits", "rounding_method"}};

PyObject* float_round(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded_object([&] {
        const auto [value, places, method_name] =
            bind(float_round_signature, args, nargsf, kwnames)
                .convert<convert::Float, convert::UInt8, convert::Text>();
        // Parsed after all three conversions, so a bad value or place count is reported before a
        // bad method name.
        const RoundingMethod method = parse_method(method_name);
        return check(PyFloat_FromDouble(round(method, value, places))).release();
    });
}

}  // namespace

RoundingMethod parse_method(std::string_view text) {
    // Matching is exact and case-sensitive: "up" fails with "Invalid rounding method up", and
    // "HALF_UP" fails the same way.
    if (text == "UP") return RoundingMethod::UP;
    if (text == "DOWN") return RoundingMethod::DOWN;
    if (text == "HALF-UP") return RoundingMethod::HALF_UP;
    raise(PyExc_ValueError, "Invalid rounding method " + std::string(text));
}

PyMethodDef float_round_definition = {
    "float_round",
    as_method(float_round),
    METH_FASTCALL | METH_KEYWORDS,
    "float_round(value, precision_digits=2, rounding_method='HALF-UP')\n--\n\n"
    "Rounds the 'value' with as many precision digits (after the decimal point)\n"
    "using a rounding method (one of \"UP\", \"DOWN\", \"HALF-UP\").",
};

}  // namespace solvane::ext
