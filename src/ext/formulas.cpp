/*
 * Turns formula source text into a parsed formula and raises the parser's error text as a Python
 * ValueError when parsing fails.
 */
#include "ext/formulas.hpp"

#include <string>
#include <utility>
#include <variant>

#include "ext/errors.hpp"

namespace solvane::ext {

formulae::Formula formula_from_code(std::string_view code) {
    formulae::FormulaOrError parsed = formulae::Formula::from_code(code);
    if (const auto* error = std::get_if<std::string>(&parsed)) raise(PyExc_ValueError, *error);
    return std::get<formulae::Formula>(std::move(parsed));
}

}  // namespace solvane::ext
