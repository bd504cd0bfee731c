#include "ext/conversions.hpp"

namespace solvane::ext {

std::string type_name(PyObject* object) {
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

std::uint8_t UInt8::convert(PyObject* object) {
    const long value = PyLong_AsLong(object);
    if (value == -1 && PyErr_Occurred()) throw_python_error();
    if (value < 0 || value > 255) {
        raise(PyExc_OverflowError, "out of range integral type conversion attempted");
    }
    return static_cast<std::uint8_t>(value);
}

std::string_view Text::convert(PyObject* object) {
    if (!PyUnicode_Check(object)) raise_cannot_convert(object, kind);
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(object, &size);
    if (text == nullptr) throw_python_error();
    return {text, static_cast<std::size_t>(size)};
}

}  // namespace convert
}  // namespace solvane::ext
