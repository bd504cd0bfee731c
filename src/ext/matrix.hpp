#pragma once
// The classes MatrixRow and MatrixProcedure, with which Python describes a
// price matrix: rows of conditions, variables and defaults, each with a result.
#include <string>
#include <utility>
#include <vector>

#include "core/procedures.hpp"
#include "ext/classes.hpp"
#include "ext/types.hpp"

namespace solvane::ext {

// One row as it is being described: its conditions, variables and defaults,
// each kind in the order they were added, duplicates kept.
struct MatrixRowBuilder {
    using Binding = std::pair<std::string, double>;

    std::vector<MatrixCondition<SolvanePyTypes>> conditions;
    std::vector<Binding> variables;
    std::vector<Binding> defaults;
};

// The rows of a matrix, laid out as a matrix procedure holds them.
struct MatrixBuilder {
    std::vector<MatrixRow<SolvanePyTypes>> rows;
};

extern ClassObject matrix_row_class;
extern ClassObject matrix_procedure_class;

namespace convert {
// A MatrixProcedure argument, read in place for the call.
using MatrixRef = Instance<MatrixBuilder, matrix_procedure_class>;
}  // namespace convert

}  // namespace solvane::ext
