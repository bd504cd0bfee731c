#include "core/formulae/number_text.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <limits>

namespace solvane::formulae {
namespace {

// Far beyond any exponent that can matter, yet with room for one more digit
// and for a mantissa's length to be added without overflowing.
constexpr std::int64_t exponent_bound = std::int64_t{1} << 59;

std::int64_t saturated_exponent(std::string_view text) {
    const bool negative = text.front() == '-';
    std::int64_t magnitude = 0;
    for (char digit : text.substr(negative || text.front() == '+' ? 1 : 0)) {
        if (magnitude >= exponent_bound) break;
        magnitude = magnitude * 10 + (digit - '0');
    }
    return negative ? -magnitude : magnitude;
}

// Whether a number that a double cannot hold is too large rather than too
// small: its leading nonzero digit stands at a positive power of ten.
bool too_large(std::string_view text) {
    const std::size_t exponent_mark = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponent_mark);
    const std::int64_t exponent =
        exponent_mark == std::string_view::npos ? 0 : saturated_exponent(text.substr(exponent_mark + 1));

    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t leading = mantissa.find_first_not_of("0.");
    if (leading == std::string_view::npos) return false;  // zero, whatever the exponent
    // The power of ten of the leading digit: 2 for "123", -1 for "0.12".
    const std::int64_t power = leading < point ? static_cast<std::int64_t>(point - leading) - 1
                                               : -static_cast<std::int64_t>(leading - point);
    return power + exponent > 0;
}

}  // namespace

double number_from_text(std::string_view text) {
    double value = 0.0;
    // std::from_chars rounds correctly for any number of digits and ignores
    // the locale; out of range it leaves `value` alone, so we settle those.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    assert(end == text.data() + text.size());
    if (error == std::errc::result_out_of_range) {
        return too_large(text) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    assert(error == std::errc{});
    return value;
}

}  // namespace solvane::formulae
