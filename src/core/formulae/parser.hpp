#pragma once

// The LR parser of formulas: runs the generated parse tables over the tokens
// and builds the tree, or says where and why the text does not parse.

#include <string_view>
#include <variant>
#include <vector>

#include "core/formulae/ast.hpp"
#include "core/formulae/tokens.hpp"

namespace solvane::formulae {

// The input ended where more was needed; `location` is the end of the last
// token (0 when there was none).
struct UnexpectedEnd {
    std::size_t location;
    std::vector<std::string_view> expected;
};

struct UnexpectedToken {
    Token token;
    std::vector<std::string_view> expected;
};

// A reference number that a machine word cannot hold, such as
// "#99999999999999999999": refused rather than wrapped or saturated.
struct ReferenceOutOfRange {
    Token token;
};

// The first problem met in reading order. Every `expected` list holds the
// display names of the terminals that could stand in the refused place, in
// the column order of the parse tables.
using FormulaParseError = std::variant<UnmatchedInput, UnexpectedEnd, UnexpectedToken, ReferenceOutOfRange>;

// The tree of `input`, or why it does not parse. The tokens inside an error
// are views into `input`.
std::variant<AST, FormulaParseError> parse_formula(std::string_view input);

}  // namespace solvane::formulae
