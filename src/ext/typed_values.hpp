#pragma once
// Conversions between Python objects and attribute values.
#include "ext/py_ref.hpp"
#include "ext/types.hpp"

namespace solvane::ext {

// A float for a number, a str, a timedelta, a naive datetime, or a new
// ExternalObject (of the base class) for a reference.
PyRef to_python(const TypedValue& value);

namespace convert {

// By the type of the object, in this order: a tuple (read as a reference), an
// ExternalObject, a float or int (bool included), a timedelta, a datetime, a
// str. Anything else is refused, also objects that merely convert to one of these.
struct Typed {
    using value_type = TypedValue;
    static TypedValue convert(PyObject* object);
};

}  // namespace convert
}  // namespace solvane::ext
