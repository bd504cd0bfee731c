#include "ext/typed_values.hpp"

#include "ext/datetimes.hpp"
#include "ext/external_object.hpp"

namespace solvane::ext {
namespace {

struct ToPython {
    PyRef operator()(const TypedValue::Number& number) const { return check(PyFloat_FromDouble(number.into())); }
    PyRef operator()(const TypedValue::Str& text) const {
        return check(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    }
    template <class Other>
    PyRef operator()(const Other& value) const {
        return to_python(value);
    }
};

[[noreturn]] void raise_invalid_type(PyObject* object) {
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(object)));
    if (!name) {
        PyErr_Clear();
        raise(PyExc_TypeError, "Invalid type as typed value in programs 'unknown'");
    }
    PyRef message = check(PyUnicode_FromFormat("Invalid type as typed value in programs '%U'", name.get()));
    PyErr_SetObject(PyExc_TypeError, message.get());
    throw_python_error();
}

}  // namespace

PyRef to_python(const TypedValue& value) { return std::visit(ToPython{}, value.payload); }

namespace convert {

TypedValue Typed::convert(PyObject* object) {
    if (PyTuple_Check(object)) return {external_object_from_tuple(object)};
    if (PyObject_TypeCheck(object, external_object_class.get())) return {ExternalObjectCopy::convert(object)};
    if (PyFloat_Check(object) || PyLong_Check(object)) {
        const double number = PyFloat_AsDouble(object);
        if (number == -1.0 && PyErr_Occurred()) throw_python_error();
        return {TypedValue::Number::from(number)};
    }
    if (is_timedelta(object)) return {duration_of(object)};
    if (is_datetime(object)) return {DateTime::convert(object)};
    if (PyUnicode_Check(object)) return {OwnedText::convert(object)};
    raise_invalid_type(object);
}

}  // namespace convert
}  // namespace solvane::ext
