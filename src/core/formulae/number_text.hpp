#pragma once

#include <string_view>

namespace solvane::formulae {

// The double nearest to a number token's text (ASCII digits, an optional
// fraction, an optional exponent), ties to even, whatever the number of
// digits or the size of the exponent: too large gives +infinity, too small
// gives 0.0. Independent of the process locale.
double number_from_text(std::string_view text);

}  // namespace solvane::formulae
