/*
 * Implements the converters declared for scalar arguments and the TypeError message they share.
 * Each converter either returns a C++ value or throws with a Python exception set; integer readers
 * go through __index__, booleans are limited to True, False and numpy booleans, and text is viewed
 * as UTF-8 held by the str itself.
 */
#include "ext/conversions.hpp"

namespace solvane::ext {

std::string type_name(PyObject* object) {
    // PyType_GetQualName returns a new reference, or null with an error; in either failure the
    // error is cleared and a fixed placeholder is used, so building a message never raises a
    // second error.
    PyRef name = PyRef::steal(PyType_GetQualName(Py_TYPE(object)));
    if (name) {
        Py_ssize_t size = 0;
        if (const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size)) return {text, static_cast<std::size_t>(size)};
    }
    PyErr_Clear();
    return "<failed to extract type name>";
}

void raise_cannot_convert(PyObject* object, std::string_view kind) {
    std::string message = "'";
    message += type_name(object);
    message += "' object cannot be converted to '";
    message += kind;
    message += '\'';
    raise(PyExc_TypeError, message);
}

namespace convert {
namespace {

std::uint64_t read_unsigned(PyObject* integer) {
    const unsigned long long value = PyLong_AsUnsignedLongLong(integer);
    // -1 is also the largest unsigned value, so only a pending error marks a failure.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw_python_error();
    return value;
}

// numpy's boolean scalars: a type named "bool_" (or "bool") of the module "numpy".
bool is_numpy_bool(PyObject* object) {
    PyTypeObject* type = Py_TYPE(object);
    PyRef name = PyRef::steal(PyType_GetName(type));
    PyRef module = PyRef::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__"));
    if (!name || !module) {
        PyErr_Clear();
        return false;
    }
    return PyUnicode_Check(module.get()) && PyUnicode_EqualToUTF8(module.get(), "numpy") &&
           (PyUnicode_EqualToUTF8(name.get(), "bool_") || PyUnicode_EqualToUTF8(name.get(), "bool"));
}

}  // namespace

std::uint64_t UInt64::convert(PyObject* object) {
    // An int, including True (read as 1), is read directly; anything else must offer __index__,
    // and floats are refused.
    if (PyLong_Check(object)) return read_unsigned(object);
    PyRef integer = check(PyNumber_Index(object));
    return read_unsigned(integer.get());
}

std::uint8_t UInt8::convert(PyObject* object) {
    // PyLong_AsLong uses __index__ for non-ints; -1 with an error pending means the conversion
    // failed, not the value -1.
    const long value = PyLong_AsLong(object);
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    // For example, 255 passes, while 256 or -1 raises OverflowError.
    if (value < 0 || value > 255) {
        raise(PyExc_OverflowError, "out of range integral type conversion attempted");
    }
    return static_cast<std::uint8_t>(value);
}

bool Bool::convert(PyObject* object) {
    // The two singletons are matched by identity, so ints such as 1 reach is_numpy_bool and are
    // refused.
    if (object == Py_True) return true;
    if (object == Py_False) return false;
    if (!is_numpy_bool(object)) raise_cannot_convert(object, kind);
    // A numpy boolean gets its truth from Python; an error there is passed on.
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) throw_python_error();
    return truth != 0;
}

std::string_view Text::convert(PyObject* object) {
    if (!PyUnicode_Check(object)) raise_cannot_convert(object, kind);
    // A compact ASCII str is its own UTF-8 form; this is what the call below gives for it.
    if (PyUnicode_IS_COMPACT_ASCII(object)) {
        return {static_cast<const char*>(PyUnicode_DATA(object)),
                static_cast<std::size_t>(PyUnicode_GET_LENGTH(object))};
    }
    Py_ssize_t size = 0;
    // The UTF-8 form is cached in the str, which is why the view lives as long as the object; a
    // str that cannot be encoded, such as one with lone surrogates, raises.
    const char* text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) throw_python_error();
    return {text, static_cast<std::size_t>(size)};
}

}  // namespace convert
}  // namespace solvane::ext
