#pragma once
// Conversions of Python arguments to the C++ types that parameters declare.
// Each converter has a `value_type` and a static `convert(PyObject*)` that
// throws with a Python exception set when the object is refused. The kinds
// that refusals name are Python's own type names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ext/errors.hpp"

namespace solvane::ext {

// The `__qualname__` of the object's type, as conversion messages show it.
std::string type_name(PyObject* object);

// Raises TypeError "'<type>' object cannot be converted to '<kind>'".
[[noreturn]] void raise_cannot_convert(PyObject* object, std::string_view kind);

namespace convert {

// Any object, taken as it is.
struct Any {
    using value_type = PyObject*;
    static PyObject* convert(PyObject* object) noexcept { return object; }
};

// A 64-bit float: a float, or anything float() of the C API accepts.
struct Float {
    using value_type = double;
    static double convert(PyObject* object) {
        if (PyFloat_CheckExact(object)) return PyFloat_AS_DOUBLE(object);
        const double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred()) throw_python_error();
        return value;
    }
};

// An unsigned 64-bit integer (also a procedure index): an int, or an object
// with __index__, from 0 to 2^64 - 1.
struct UInt64 {
    using value_type = std::uint64_t;
    static std::uint64_t convert(PyObject* object);
};

// An unsigned 8-bit integer: an int or an object with __index__, from 0 to 255.
struct UInt8 {
    using value_type = std::uint8_t;
    static std::uint8_t convert(PyObject* object);
};

// True or False, or a numpy boolean; integers are refused.
struct Bool {
    using value_type = bool;
    static constexpr std::string_view kind = "bool";
    static bool convert(PyObject* object);
};

// Text: a str (or subclass), as UTF-8 that lives as long as the object.
struct Text {
    using value_type = std::string_view;
    static constexpr std::string_view kind = "str";
    static std::string_view convert(PyObject* object);
};

// Text copied out of the object, for values that outlive the call.
struct OwnedText {
    using value_type = std::string;
    static std::string convert(PyObject* object) { return std::string(Text::convert(object)); }
};

// None, or what `Converter` accepts.
template <class Converter>
struct Optional {
    using value_type = std::optional<typename Converter::value_type>;
    static value_type convert(PyObject* object) {
        if (object == Py_None) return std::nullopt;
        return Converter::convert(object);
    }
};

}  // namespace convert
}  // namespace solvane::ext
