#include "ext/demand.hpp"

#include "ext/arguments.hpp"

namespace solvane::ext {
namespace {

constexpr Signature<0> null_demand_new{"NullDemand", "__new__", {}};

PyObject* new_null_demand(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded_object([&] {
        bind(null_demand_new, args, kwargs);
        return new_instance(type, NullDemand{});
    });
}

constexpr ClassDeclaration null_demand_declaration = declare_class<NullDemand>(
    "NullDemand", "()",
    "The null demand.\n\n"
    "This demand doesn't implement any of the replace methods.  It mostly\n"
    "serves to test procedures which are invariant to the demand.",
    new_null_demand);

}  // namespace

ClassObject null_demand_class{null_demand_declaration};

}  // namespace solvane::ext
