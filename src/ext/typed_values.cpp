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

// The value of an int or float (or subclass) as float() gives it. An int or a
// bool is read directly, sparing the float object that its __float__ makes;
// a subclass may redefine __float__, so it is asked.
double number_of(PyObject* object) {
    const double number =
        PyLong_CheckExact(object) || PyBool_Check(object) ? PyLong_AsDouble(object) : PyFloat_AsDouble(object);
    if (number == -1.0 && PyErr_Occurred()) throw_python_error();
    return number;
}

}  // namespace

PyRef to_python(const TypedValue& value) { return std::visit(ToPython{}, value.payload); }

namespace convert {

TypedValue Typed::convert(PyObject* object) {
    // No class derives from two of these kinds (their instance layouts
    // conflict), so at most one test holds and their order decides nothing:
    // the tests of the interpreter's type flags come before the searches
    // through a type's bases.
    if (PyFloat_CheckExact(object)) return {TypedValue::Number::from(PyFloat_AS_DOUBLE(object))};
    if (PyTuple_Check(object)) return {external_object_from_tuple(object)};
    if (PyUnicode_Check(object)) return {OwnedText::convert(object)};
    if (PyFloat_Check(object) || PyLong_Check(object)) return {TypedValue::Number::from(number_of(object))};
    if (PyObject_TypeCheck(object, external_object_class.get())) return {ExternalObjectCopy::convert(object)};
    if (is_timedelta(object)) return {duration_of(object)};
    if (is_datetime(object)) return {DateTime::convert(object)};
    raise_invalid_type(object);
}

}  // namespace convert
}  // namespace solvane::ext
