/*
 * Defines the Python classes NullDemand and UnitaryDemand. Each entry point binds its arguments
 * against a Signature, converts them and builds or reads the C++ value inside guarded_object, so
 * any failure reaches Python as an exception with a null return. replace_attr builds a new
 * instance instead of changing the old one, and every UnitaryDemand method reads the stored value
 * through demand_of.
 */
#include "ext/demand.hpp"

#include "ext/arguments.hpp"
#include "ext/methods.hpp"
#include "ext/containers.hpp"
#include "ext/datetimes.hpp"
#include "ext/typed_values.hpp"

namespace solvane::ext {
namespace {

constexpr Signature<0> null_demand_new{"NullDemand", "__new__", {}};

PyObject* new_null_demand(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        // Called only for its checks on the arguments; the bound result is not needed.
        bind(null_demand_new, args, kwargs);
        // Built with the type Python passed in, not with null_demand_class.
        return new_instance(type, NullDemand{}).release();
    });
}

constexpr ClassDeclaration null_demand_declaration = declare_class<NullDemand>(
    "NullDemand", "()",
    "The null demand.\n\n"
    "This demand doesn't implement any of the replace methods.  It mostly\n"
    "serves to test procedures which are invariant to the demand.",
    new_null_demand);

constexpr Signature<4> unitary_demand_new{"UnitaryDemand", "__new__", {"date", "quantity", "start_date", "attrs"}};
constexpr Signature<1> attr_signature{"UnitaryDemand", "attr", {"attr"}};
constexpr Signature<2> replace_attr_signature{"UnitaryDemand", "replace_attr", {"attr", "value"}};

// A demand never changes once made and nothing borrows it exclusively, so
// its methods read it in place without taking a borrow.
const UnitaryDemand& demand_of(PyObject* self) { return instance_of<UnitaryDemand>(self).value; }

PyObject* new_unitary_demand(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        // Converted in signature order: both dates must be naive datetimes, quantity a float, and
        // attrs a dict whose values become typed values before the dict moves into the
        // AttributeTable.
        auto [date, quantity, start_date, attrs] =
            bind(unitary_demand_new, args, kwargs)
                .convert<convert::DateTime, convert::Float, convert::DateTime, convert::Dict<convert::Typed>>();
        return new_instance(type, UnitaryDemand(date, quantity, start_date, AttributeTable(std::move(attrs))))
            .release();
    });
}

PyObject* default_demand(PyObject*, PyObject*) {
    return guarded_object([&] {
        // Ignores the class it is called on and always builds a plain UnitaryDemand from
        // UnitaryDemand::default_demand.
        return new_instance(unitary_demand_class.get(), UnitaryDemand::default_demand()).release();
    });
}

PyObject* attr(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded_object([&] {
        const BoundArguments<1> bound = bind(attr_signature, args, nargsf, kwnames);
        const UnitaryDemand& demand = demand_of(self);
        // Converted inside the method, so its errors carry no argument prefix.
        const std::string_view name = convert::Text::convert(bound.get(0));
        const TypedValue* value = demand.attr(name);
        // A missing attribute gives None rather than an error; a found one is converted back to
        // its Python form.
        return value == nullptr ? Py_NewRef(Py_None) : to_python(*value).release();
    });
}

PyObject* replace_attr(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded_object([&] {
        const BoundArguments<2> bound = bind(replace_attr_signature, args, nargsf, kwnames);
        const UnitaryDemand& demand = demand_of(self);
        // The name is an owned string because it moves into the new demand.
        auto [name, value] = bound.convert<convert::OwnedText, convert::Typed>();
        // The result is always a plain UnitaryDemand instance, whatever the type of self, and self
        // keeps its old attribute.
        return new_instance(unitary_demand_class.get(), demand.replace_attr(std::move(name), std::move(value))).release();
    });
}

PyObject* date(PyObject* self, void*) {
    return guarded_object([&] {
        return to_python(demand_of(self).date()).release();
    });
}

// Each docstring's first line, ending in a double dash, is the form CPython reads as the method's
// text signature; the null entry ends the table.
PyMethodDef unitary_demand_methods[] = {
    {"default", as_method(default_demand), METH_NOARGS | METH_CLASS,
     "default($cls)\n--\n\n"},
    {"attr", as_method(attr), METH_FASTCALL | METH_KEYWORDS,
     "attr($self, attr)\n--\n\n"},
    {"replace_attr", as_method(replace_attr),
     METH_FASTCALL | METH_KEYWORDS, "replace_attr($self, attr, value)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// With no setter, assigning to date raises AttributeError in Python.
PyGetSetDef unitary_demand_attributes[] = {
    {"date", date, nullptr, "", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr ClassDeclaration unitary_demand_declaration = declare_class<UnitaryDemand>(
    "UnitaryDemand", "(date, quantity, start_date, attrs)", "", new_unitary_demand,
    {.methods = unitary_demand_methods, .attributes = unitary_demand_attributes});

}  // namespace

// Exported through demand.hpp, where convert::Demand and convert::DemandItem check arguments
// against unitary_demand_class.
ClassObject null_demand_class{null_demand_declaration};
ClassObject unitary_demand_class{unitary_demand_declaration};

}  // namespace solvane::ext
