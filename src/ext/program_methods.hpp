#pragma once
// The methods of Program, defined by kind in their own files and gathered
// into the class's method table; and the steps every builder method shares.
#include <cstdint>
#include <utility>

#include "ext/methods.hpp"
#include "ext/program.hpp"

namespace solvane::ext {

// A builder call: `index` and then the arguments of `Converters`, from which
// `make` builds the procedure that is added under `index`.
template <class... Converters, std::size_t N, class Make>
PyObject* add_procedure(PyObject* self, const Signature<N>& signature, VectorCall call, Make&& make) {
    return call_mutating<Program, convert::UInt64, Converters...>(
        self, signature, call, [&](Program& program, std::uint64_t index, auto&&... arguments) {
            program.add(index, make(std::forward<decltype(arguments)>(arguments)...));
        });
}

VectorMethod add_identity_procedure;
VectorMethod add_undefined_procedure;
VectorMethod add_constant_procedure;
VectorMethod add_getattr_procedure;
VectorMethod add_varname_procedure;
VectorMethod add_formula_procedure;
VectorMethod add_ceil_procedure;
VectorMethod add_floor_procedure;
VectorMethod add_round_procedure;
VectorMethod add_setenv_procedure;
VectorMethod add_setfallback_procedure;
VectorMethod add_branching_procedure_with_validity_pred;
VectorMethod add_branching_procedure_with_execution_pred;
VectorMethod add_branching_procedure_with_quantity_pred;
VectorMethod add_branching_procedure_with_match_attr_pred;
VectorMethod add_branching_procedure_with_attr_in_range_pred;
VectorMethod add_matrix_procedure;
VectorMethod execute;
VectorMethod execute_many;

}  // namespace solvane::ext
