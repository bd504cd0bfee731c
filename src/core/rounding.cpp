#include "core/rounding.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

// Rounding goes float -> decimal -> rounded decimal -> float. The conversion to
// decimal is defined pass by pass (one factor 2, 5 or 10 at a time, some passes
// dropping a bit or a digit). Two shortcuts give the same decimals faster:
// Conversion takes runs of passes in strides that provably end in the same
// magnitude, and read_decimal reads most decimals straight off the float's
// exact value, leaving only the undecided ones to Conversion.

namespace solvane {
namespace {

using u128 = unsigned __int128;

constexpr int kMaxScale = 28;
constexpr u128 kTwo52 = u128{1} << 52;
constexpr u128 kTwo95 = u128{1} << 95;
constexpr u128 kMaxMagnitude = (u128{1} << 96) - 1;

// A decimal number: magnitude / 10^scale, signed. A zero may be negative.
struct ScaledDecimal {
    bool negative;
    u128 magnitude;
    int scale;
};

template <std::size_t N>
constexpr std::array<u128, N> powers_of(u128 base) {
    std::array<u128, N> powers{};
    u128 power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= base;
    }
    return powers;
}

// 5^41 is the largest power of five below 2^96; the tables reach one further,
// where no magnitude fits any more.
constexpr int kMaxFives = 41;
constexpr auto kPow5 = powers_of<kMaxFives + 2>(5);
// Up to 10^29: enough to drop every digit of a magnitude below 2^96.
constexpr auto kPow10 = powers_of<30>(10);

// kFitsFives[i]: the largest magnitude m with m * 5^i below 2^96.
constexpr auto kFitsFives = [] {
    std::array<u128, kPow5.size()> limits{};
    for (std::size_t i = 0; i < limits.size(); ++i) limits[i] = kMaxMagnitude / kPow5[i];
    return limits;
}();

// kSafeFives[w]: the largest i with 5^i <= 2^(96 - w); every magnitude of bit
// width w takes that many factors five and stays below 2^96.
constexpr auto kSafeFives = [] {
    std::array<int, 97> counts{};
    for (int width = 0; width <= 96; ++width) {
        const u128 room = u128{1} << (96 - width);
        while (counts[width] < kMaxFives && kPow5[counts[width] + 1] <= room) ++counts[width];
    }
    return counts;
}();

// kCarry[n]: the number written as n fives. Dropping one digit and rounding on
// it, floor(m / 10) + (m mod 10 >= 5), is floor((m + 5) / 10); n such passes
// nest into floor((m + kCarry[n]) / 10^n), so a run of passes is one division.
constexpr auto kCarry = [] {
    std::array<u128, kPow10.size()> carries{};
    for (std::size_t n = 1; n < carries.size(); ++n) carries[n] = carries[n - 1] * 10 + 5;
    return carries;
}();

// kFloatDigitsBelow[n]: n digit-dropping passes leave a magnitude below 2^52
// exactly when it started below this bound (2^52 * 10^n - kCarry[n]).
// Fourteen passes bring any magnitude below 2^96 under 2^52.
constexpr auto kFloatDigitsBelow = [] {
    std::array<u128, 15> bounds{};
    for (std::size_t n = 0; n < bounds.size(); ++n) bounds[n] = kTwo52 * kPow10[n] - kCarry[n];
    return bounds;
}();

// The nearest doubles to 10^0 .. 10^28. Written out: from 10^23 on they are
// inexact, and repeated multiplication would compound the error.
constexpr std::array<double, kMaxScale + 1> kPow10Double = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14,
    1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28,
};

int bit_width(u128 value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(value));
}

int trailing_zeros(u128 value) {  // value != 0
    const auto low = static_cast<std::uint64_t>(value);
    return low != 0 ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<std::uint64_t>(value >> 64));
}

// Strips the trailing zeros of a decimal with places. Its digits are nonzero
// and below 2^52 < 10^16, so they end in at most fifteen zeros, and strides of
// 8, 4, 2 and 1 zeros strip any such run (as far as the places go).
ScaledDecimal without_trailing_zeros(bool negative, std::uint64_t digits, int scale) {
    for (const int stride : {8, 4, 2, 1}) {
        const auto power = static_cast<std::uint64_t>(kPow10[stride]);
        if (scale >= stride && digits % power == 0) {
            digits /= power;
            scale -= stride;
        }
    }
    return {negative, digits, scale};
}

// The conversion keeps magnitude * 10^k10 * 5^k5 equal to the float (up to the
// bits and digits it drops) while it moves factors out of k5 and k10.
struct Conversion {
    u128 magnitude;
    int k5;
    int k10;

    // Each pass takes one factor 1/5 out of k5: an even magnitude is halved
    // (turning 1/5 into 1/10), an odd one is multiplied by 5 while that stays
    // below 2^96 and otherwise loses its lowest bit.
    void take_out_fifths() {
        while (k5 > 0) {
            if ((magnitude & 1) != 0 && magnitude <= kFitsFives[1]) {
                // Odd times 5 stays odd, so the next passes multiply again as
                // long as there is room: take all of them at once.
                int fives = kSafeFives[bit_width(magnitude)];
                if (magnitude <= kFitsFives[fives + 1]) ++fives;
                fives = std::min(fives, k5);
                magnitude *= kPow5[fives];
                k5 -= fives;
            } else {
                // Halve until the magnitude is odd and small enough for a
                // factor 5; consecutive halvings that drop bits nest into one
                // shift.
                int too_large = 0;
                if (magnitude > kFitsFives[1]) {
                    too_large = bit_width(magnitude) - bit_width(kFitsFives[1]);
                    if ((magnitude >> too_large) > kFitsFives[1]) ++too_large;
                }
                const int halvings = std::min(too_large + trailing_zeros(magnitude >> too_large), k5);
                magnitude >>= halvings;
                k10 += halvings;
                k5 -= halvings;
            }
        }
    }

    // Each pass puts one factor 5 into k5: the magnitude is doubled (turning
    // 10 into 5) while below 2^95, and otherwise divided by 5, rounding down.
    void take_out_fives() {
        while (k5 < 0) {
            if (magnitude < kTwo95) {
                const int doublings = std::min(-k5, 96 - bit_width(magnitude));
                magnitude <<= doublings;
                k10 -= doublings;
                k5 += doublings;
            } else {
                magnitude /= 5;
                ++k5;
            }
        }
    }

    // Moves the remaining factors 10 into the magnitude; false when the float
    // is too large for it.
    bool take_out_tens() {
        for (; k10 > 0; --k10) {
            if (magnitude > kMaxMagnitude / 10) return false;
            magnitude *= 10;
        }
        return true;
    }

    // Drops digits one at a time, each rounding on the digit it drops: first
    // those beyond the largest scale (a magnitude that would vanish on the way
    // makes the value zero), then those a float cannot carry, so that at most
    // sixteen significant digits remain. Finally strips trailing zeros.
    ScaledDecimal to_decimal(bool negative) const {
        if (k10 == 0) return {negative, magnitude, 0};
        const int places = -k10;
        int drops = 0;
        if (places > kMaxScale) {
            drops = places - kMaxScale;
            // The magnitude vanishes when the passes before the last leave it
            // below 10, i.e. under a single digit.
            if (drops >= static_cast<int>(kPow10.size()) || magnitude < kPow10[drops] - kCarry[drops - 1]) {
                return {negative, 0, 0};
            }
        }
        int float_drops = 0;
        while (magnitude >= kFloatDigitsBelow[float_drops]) ++float_drops;
        drops = std::min(places, std::max(drops, float_drops));
        const u128 rounded = (magnitude + kCarry[drops]) / kPow10[drops];
        const int scale = places - drops;
        if (scale == 0) return {negative, rounded, 0};
        return without_trailing_zeros(negative, static_cast<std::uint64_t>(rounded), scale);
    }
};

// Floats from 2^-40 to 2^51, every price among them, mostly skip the passes.
// The decimal they make is the float's exact value v, scaled by 10^places for
// the most places (up to 28) that keep it below 2^52, then rounded by the
// digit-dropping passes. Those passes add a carry between 1/2 and 5/9 of the
// last kept unit and round down, and the magnitude they start from falls
// short of the exact value only by what the bit-dropping passes lost: under
// 2^-93.68 of it per pass, under 2^-35 of a kept unit over at most 92 passes.
// So when v * 10^places has a fraction outside [4/9, 1/2 + 2^-34], carry and
// loss cannot matter and the decimal is v * 10^places rounded half up. Inside
// that band, 1/18 wide (about one price in a hundred falls in it), the passes
// decide.
constexpr int kLowestDirectExponent = -92;
constexpr int kHighestDirectExponent = -2;

// kSurePlaces[-e]: the most places p (up to 28) at which every float of
// exponent e, significand * 2^e below 2^(53 + e), has v * 10^p < 2^52 - 1.
constexpr auto kSurePlaces = [] {
    std::array<int, 1 - kLowestDirectExponent> places{};
    for (int exponent = kHighestDirectExponent; exponent >= kLowestDirectExponent; --exponent) {
        const auto fits = [exponent](int p) {  // 10^p * 2^(53 + e) <= 2^52 - 1
            const int shift = 53 + exponent;
            return shift >= 0 ? (kPow10[p] << shift) <= kTwo52 - 1 : kPow10[p] <= (kTwo52 - 1) << -shift;
        };
        int& p = places[-exponent];
        while (p < kMaxScale && fits(p + 1)) ++p;
    }
    return places;
}();

// significand * 2^exponent * 10^places, split at the binary point.
struct FixedPoint {
    std::uint64_t whole;
    u128 fraction;
    int fraction_bits;
};

FixedPoint times_power_of_ten(std::uint64_t significand, int exponent, int places) {
    const u128 scaled = significand * kPow5[places];
    const int shift = exponent + places;
    if (shift >= 0) return {static_cast<std::uint64_t>(scaled << shift), 0, 0};
    return {static_cast<std::uint64_t>(scaled >> -shift), scaled & ((u128{1} << -shift) - 1), -shift};
}

// The decimal of significand * 2^exponent, or nothing inside the band where
// only the passes can tell.
std::optional<ScaledDecimal> read_decimal(bool negative, std::uint64_t significand, int exponent) {
    constexpr std::uint64_t kUndecidedWhole = (std::uint64_t{1} << 52) - 1;
    int places = kSurePlaces[-exponent];
    FixedPoint scaled = times_power_of_ten(significand, exponent, places);
    if (places < kMaxScale) {
        // One place more may still fit; right at 2^52 - 1 carry and loss
        // decide whether the passes keep it.
        const FixedPoint finer = times_power_of_ten(significand, exponent, places + 1);
        if (finer.whole == kUndecidedWhole) return std::nullopt;
        if (finer.whole < kUndecidedWhole) {
            scaled = finer;
            ++places;
        }
    }
    std::uint64_t digits = scaled.whole;
    if (scaled.fraction_bits > 0) {
        const u128 unit = u128{1} << scaled.fraction_bits;
        const bool from_four_ninths = 9 * scaled.fraction >= 4 * unit;
        if (from_four_ninths && scaled.fraction <= unit / 2 + (unit >> 34)) return std::nullopt;
        digits += from_four_ninths;  // outside the band: exactly when past the half
    }
    return without_trailing_zeros(negative, digits, places);
}

// Below 2^-94 (about 5e-29) every float converts to zero: the digit-dropping
// passes beyond the largest scale leave fewer than ten units before the last
// one. Skipping the conversion there also spares the long runs of subnormals.
constexpr int kBiasedExponentOfVanishing = 1023 - 94;
// From 2^97 on no float fits a decimal: every pass that drops bits loses less
// than 2^-92 of the magnitude, so it cannot come under 2^96.
constexpr int kExponentBeyondDecimals = 45;

std::optional<ScaledDecimal> to_decimal(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased_exponent == 0x7FF) return std::nullopt;  // NaN or an infinity
    if (biased_exponent < kBiasedExponentOfVanishing) return ScaledDecimal{negative, 0, 0};
    // Normal floats only from here on (2^-94 is far above the subnormals).
    const int exponent = biased_exponent - 1075;
    if (exponent >= kExponentBeyondDecimals) return std::nullopt;
    const std::uint64_t significand = fraction | (std::uint64_t{1} << 52);
    if (exponent >= kLowestDirectExponent && exponent <= kHighestDirectExponent) {
        if (auto decimal = read_decimal(negative, significand, exponent)) return decimal;
    }
    Conversion conversion{significand, -exponent, exponent};
    conversion.take_out_fifths();
    conversion.take_out_fives();
    if (!conversion.take_out_tens()) return std::nullopt;
    return conversion.to_decimal(negative);
}

// Rounds to `places` decimal places; a decimal with no more places stays as it is.
ScaledDecimal round_decimal(ScaledDecimal decimal, RoundingMethod method, int places) {
    if (decimal.scale <= places) return decimal;
    // A decimal with places has fewer than 16 digits, so dropping 17 or more
    // of them splits it exactly as dropping 17 does; that keeps it in 64 bits.
    const auto unit = static_cast<std::uint64_t>(kPow10[std::min(decimal.scale - places, 17)]);
    const auto magnitude = static_cast<std::uint64_t>(decimal.magnitude);
    std::uint64_t kept = magnitude / unit;
    const std::uint64_t discarded = magnitude % unit;
    switch (method) {
        case RoundingMethod::UP: kept += discarded != 0; break;
        case RoundingMethod::DOWN: break;
        case RoundingMethod::HALF_UP: kept += discarded >= unit / 2; break;
    }
    return {decimal.negative && kept != 0, kept, places};
}

double to_double(ScaledDecimal decimal) {
    if (decimal.scale == 0) {
        // An integer: the conversion rounds to nearest, ties to even. The
        // integer has no sign of its own, so a negative zero becomes +0.0.
        const auto whole = static_cast<double>(decimal.magnitude);
        return decimal.negative && decimal.magnitude != 0 ? -whole : whole;
    }
    // With places the magnitude is below 2^52, hence below 10^16: dividing it
    // by 10^scale for scale >= 17 splits it as dividing by 10^17 does.
    const auto magnitude = static_cast<std::uint64_t>(decimal.magnitude);
    const auto unit = static_cast<std::uint64_t>(kPow10[std::min(decimal.scale, 17)]);
    const double scale = kPow10Double[decimal.scale];
    const auto whole = static_cast<double>(magnitude / unit);
    const double fraction = static_cast<double>(magnitude % unit) / scale;
    const double result = fraction == 0 ? whole : std::round((whole + fraction) * scale) / scale;
    return decimal.negative ? -result : result;
}

}  // namespace

double round(RoundingMethod method, double value, std::uint8_t precision) noexcept {
    const std::optional<ScaledDecimal> decimal = to_decimal(value);
    if (!decimal) return value;
    return to_double(round_decimal(*decimal, method, precision));
}

}  // namespace solvane
