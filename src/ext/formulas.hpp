#pragma once
// Formula text from Python.
#include <string_view>

#include "core/formulae/ast.hpp"

namespace solvane::ext {

// The formula of `code`; ValueError with the parser's text when it does not parse.
formulae::Formula formula_from_code(std::string_view code);

}  // namespace solvane::ext
