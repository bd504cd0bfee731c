#pragma once
// The class ExternalObject: a reference to an object of another application's
// namespace, as Python builds it and passes it as an attribute value.
#include "ext/classes.hpp"
#include "ext/types.hpp"

namespace solvane::ext {

extern ClassObject external_object_class;

// The reference that a tuple (name, id) gives; the errors of `from_tuple`.
ExternalObject external_object_from_tuple(PyObject* object);

// A new instance of ExternalObject itself (never of a subclass).
PyRef to_python(const ExternalObject& reference);

namespace convert {
// A copy of an ExternalObject, which never changes once made.
struct ExternalObjectCopy {
    using value_type = ExternalObject;
    static ExternalObject convert(PyObject* object) {
        return *Frozen<ExternalObject, external_object_class>::convert(object);
    }
};
}  // namespace convert

}  // namespace solvane::ext
