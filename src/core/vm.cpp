#include "core/vm.hpp"

#include <stdexcept>
#include <string>

namespace solvane {

void fail_unchecked_procedure(ProcedureIndex index) {
    // Reading its slot would read past the table.
    throw std::logic_error("procedure " + std::to_string(index) + " is named but was not checked against the table");
}

}  // namespace solvane
