#pragma once

#include <string>

#include "core/formulae/parser.hpp"

namespace solvane::formulae {

// The one-line message for a formula that does not parse: the form's name,
// then its fields in order, for instance
//
//   UnexpectedToken { token: (2, 5, "2", 3), expected: ["\"*\"", "\"+\"", "\"-\"", "\"/\""] }
//
// where a token is (start, lexer index, text, end), offsets count bytes, and
// texts are quoted with escapes for every character a reader could not see
// or that would break the line.
std::string parse_error_text(const FormulaParseError& error);

}  // namespace solvane::formulae
