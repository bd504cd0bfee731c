#pragma once

#include <cstdint>

namespace solvane {

// How a price is brought to a number of decimal places. Every rule works on
// the magnitude and keeps the sign, so the methods are symmetric about zero:
// UP takes -2.1 to -3 and DOWN takes it to -2 (neither is a ceiling or floor).
enum class RoundingMethod : std::uint8_t {
    UP = 0,       // away from zero whenever anything nonzero is discarded
    DOWN = 1,     // toward zero: the discarded digits are dropped
    HALF_UP = 2,  // away from zero when at least half a unit is discarded
};

// Rounds `value` to `precision` decimal places the way a decimal calculator
// does, not by scaling binary floats: the float first becomes a decimal of at
// most sixteen significant digits (so 2.675, stored just below 2.675, rounds
// HALF_UP to 2.68), that decimal is rounded by `method`, and the result is
// turned back into a float. A zero result is never negative.
//
// Pure and allocation-free, safe on any number of threads at once. A value
// without a decimal form (NaN, an infinity, a magnitude above 2^96) is
// returned unchanged: it is either not a number or already integral.
[[nodiscard]] double round(RoundingMethod method, double value, std::uint8_t precision) noexcept;

}  // namespace solvane
