/*
 * Parses the code and turns a failure into its one-line error text; on success it keeps an owned
 * copy of the exact code beside the tree.
 */
#include <utility>

#include "core/formulae/ast.hpp"
#include "core/formulae/parse_error_text.hpp"
#include "core/formulae/parser.hpp"

namespace solvane::formulae {

Formula::Formula(std::string code, AST ast) : code_(std::move(code)), ast_(std::move(ast)) {}

FormulaOrError Formula::from_code(std::string_view code) {
    auto parsed = parse_formula(code);
    if (const auto* error = std::get_if<FormulaParseError>(&parsed)) return parse_error_text(*error);
    return Formula(std::string(code), std::get<AST>(std::move(parsed)));
}

}  // namespace solvane::formulae
