#pragma once
// The module function float_round and the parser of rounding-method names.
#include <string_view>

#include "core/rounding.hpp"
#include "ext/python.hpp"

namespace solvane::ext {

// "UP", "DOWN" or "HALF-UP", exactly; ValueError "Invalid rounding method <text>" otherwise.
RoundingMethod parse_method(std::string_view text);

extern PyMethodDef float_round_definition;

}  // namespace solvane::ext
