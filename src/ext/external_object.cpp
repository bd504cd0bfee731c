/*
 * Defines the Python class ExternalObject, a name with a 64-bit id, and three ways to build one:
 * the constructor, from_tuple and from_reference_string. The two class methods convert their input
 * to a C++ ExternalObject and hand it to to_python, so they return base-class instances even when
 * called on a subclass. Malformed input becomes a TypeError or ValueError, which guarded_object
 * turns into a null return. Instances compare for equality only.
 */
#include "ext/external_object.hpp"

#include "ext/arguments.hpp"
#include "ext/methods.hpp"
#include "ext/reference_string.hpp"

namespace solvane::ext {
namespace {

constexpr Signature<2> new_signature{"ExternalObject", "__new__", {"name", "id"}};
constexpr Signature<1> from_tuple_signature{"ExternalObject", "from_tuple", {"ob"}};
constexpr Signature<1> from_reference_string_signature{"ExternalObject", "from_reference_string", {"ob"}};

PyObject* new_external_object(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        // The name is taken as an owned string and the id must convert as an unsigned 64-bit
        // integer.
        auto [name, id] = bind(new_signature, args, kwargs).convert<convert::OwnedText, convert::UInt64>();
        return new_instance(type, ExternalObject{std::move(name), id}).release();
    });
}

PyObject* from_tuple(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded_object([&] {
        // Accepts any object here so that external_object_from_tuple reports its own TypeError or
        // ValueError.
        auto [ob] = bind(from_tuple_signature, args, nargsf, kwnames).convert<convert::Any>();
        return to_python(external_object_from_tuple(ob)).release();
    });
}

// The text of the refusal: str(ob), or a stand-in when str() itself fails.
PyRef shown_as_text(PyObject* object) {
    if (PyRef text = PyRef::steal(PyObject_Str(object))) return text;
    // Reports the failure of str() as unraisable, which also clears it, so the ValueError can be
    // set afterwards.
    PyErr_WriteUnraisable(object);
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(object)));
    if (!name) {
        // Clears the type-name failure as well; the fixed text needs no lookup.
        PyErr_Clear();
        return check(PyUnicode_FromString("<unprintable object>"));
    }
    return check(PyUnicode_FromFormat("<unprintable %U object>", name.get()));
}

[[noreturn]] void raise_not_a_reference_string(PyObject* object) {
    PyRef shown = shown_as_text(object);
    // For example, from_reference_string(5) fails with ValueError "Expected a string with the
    // format (name, id), got '5'", with backticks around the format as in the code.
    PyRef message = check(PyUnicode_FromFormat("Expected a string with the format `(name, id)`, got '%U'", shown.get()));
    PyErr_SetObject(PyExc_ValueError, message.get());
    throw_python_error();
}

ExternalObject external_object_from_reference_string(PyObject* object) {
    if (!PyUnicode_Check(object)) raise_not_a_reference_string(object);
    // find_reference gives nothing when the text does not match the reference format, and that
    // leads to the same ValueError as a non-string.
    const std::optional<ReferenceParts> parts = find_reference(convert::Text::convert(object));
    if (!parts) raise_not_a_reference_string(object);
    // The name is copied into an owned string for the returned reference.
    return {std::string(parts->name), parts->id};
}

PyObject* from_reference_string(PyObject*, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded_object([&] {
        auto [ob] = bind(from_reference_string_signature, args, nargsf, kwnames).convert<convert::Any>();
        return to_python(external_object_from_reference_string(ob)).release();
    });
}

// Equality only: references have no order that Python may rely on.
PyObject* compare(PyObject* self, PyObject* other, int operation) {
    return guarded_object([&]() -> PyObject* {
        // Returning NotImplemented for other types lets Python try the other operand; for ==
        // Python then falls back to identity.
        if (!PyObject_TypeCheck(other, external_object_class.get())) Py_RETURN_NOTIMPLEMENTED;
        const Reading<ExternalObject> left(self), right(other);
        switch (operation) {
            case Py_EQ: return Py_NewRef(*left == *right ? Py_True : Py_False);
            case Py_NE: return Py_NewRef(*left != *right ? Py_True : Py_False);
            // raise never returns, so the ordering cases cannot fall through; each names its
            // operator, and the default case stands for Py_GE.
            case Py_LT: raise(PyExc_TypeError, "Invalid cmp operator Lt");
            case Py_LE: raise(PyExc_TypeError, "Invalid cmp operator Le");
            case Py_GT: raise(PyExc_TypeError, "Invalid cmp operator Gt");
            default: raise(PyExc_TypeError, "Invalid cmp operator Ge");
        }
    });
}

PyMethodDef methods[] = {
    {"from_tuple", as_method(from_tuple),
     METH_FASTCALL | METH_KEYWORDS | METH_CLASS,
     "from_tuple($cls, ob)\n--\n\nCreate an external object from a tuple of `(name, id)`."},
    {"from_reference_string", as_method(from_reference_string),
     METH_FASTCALL | METH_KEYWORDS | METH_CLASS,
     "from_reference_string($cls, ob)\n--\n\n"
     "Create an external object from a string with format `(name, id)` -- the\n"
     "parenthesis are optional, but they MUST match if present."},
    {nullptr, nullptr, 0, nullptr},
};

// subclassable lets Python code derive from ExternalObject, though from_tuple,
// from_reference_string and to_python still make base-class instances.
constexpr ClassDeclaration declaration = declare_class<ExternalObject>(
    "ExternalObject", "(name, id)",
    "External objects represent values which live in an external namespace (like\n"
    "the model namespace of a business application) and have a identifiers or type [`std::uint64_t`].",
    new_external_object, {.methods = methods, .compare = compare, .subclassable = true});

}  // namespace

ClassObject external_object_class{declaration};

ExternalObject external_object_from_tuple(PyObject* object) {
    constexpr const char* message = "Expected a tuple with exactly two items";
    if (!PyTuple_Check(object)) raise(PyExc_TypeError, message);
    // A non-tuple is a TypeError and a tuple of the wrong length a ValueError, both with the same
    // text; a two-item list is refused too.
    if (PyTuple_GET_SIZE(object) != 2) raise(PyExc_ValueError, message);
    // The name is converted before the id, so a tuple with both items wrong reports the name's
    // error.
    std::string name = convert::OwnedText::convert(PyTuple_GET_ITEM(object, 0));
    return {std::move(name), convert::UInt64::convert(PyTuple_GET_ITEM(object, 1))};
}

PyRef to_python(const ExternalObject& reference) {
    return new_instance(external_object_class.get(), reference);
}

}  // namespace solvane::ext
