#include "core/formulae/ast.hpp"

#include <utility>

namespace solvane::formulae {

Formula::Formula(std::string code, AST ast) : code_(std::move(code)), ast_(std::move(ast)) {}

FormulaOrError Formula::from_code(std::string_view code) {
    return std::string("formula parsing is not built yet: ") + std::string(code);
}

}  // namespace solvane::formulae
