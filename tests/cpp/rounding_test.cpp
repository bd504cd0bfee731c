#include "core/rounding.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>

namespace solvane {
namespace {

constexpr RoundingMethod kMethods[] = {RoundingMethod::UP, RoundingMethod::DOWN, RoundingMethod::HALF_UP};

// Compares bit patterns, so that -0.0 and +0.0 (and NaN payloads) are told apart.
testing::AssertionResult same_bits(double actual, double expected) {
    if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << std::setprecision(17) << "got " << actual << ", expected " << expected;
}

struct PerMethodCase {
    double value;
    std::uint8_t places;
    double up;
    double down;
    double half_up;
};

std::ostream& operator<<(std::ostream& out, const PerMethodCase& c) {
    return out << std::setprecision(17) << c.value << " at " << int{c.places} << " places";
}

class RoundingByMethod : public testing::TestWithParam<PerMethodCase> {};

TEST_P(RoundingByMethod, GivesEachMethodsResultBitForBit) {
    const PerMethodCase& c = GetParam();
    EXPECT_TRUE(same_bits(round(RoundingMethod::UP, c.value, c.places), c.up));
    EXPECT_TRUE(same_bits(round(RoundingMethod::DOWN, c.value, c.places), c.down));
    EXPECT_TRUE(same_bits(round(RoundingMethod::HALF_UP, c.value, c.places), c.half_up));
}

// The float first becomes a decimal of at most sixteen significant digits;
// that decimal, not the binary value, is what gets rounded.
INSTANTIATE_TEST_SUITE_P(
    WorkedResults, RoundingByMethod,
    testing::Values(
        PerMethodCase{0.5, 0, 1.0, 0.0, 1.0}, PerMethodCase{1.5, 0, 2.0, 1.0, 2.0},
        PerMethodCase{2.5, 0, 3.0, 2.0, 3.0}, PerMethodCase{-2.5, 0, -3.0, -2.0, -3.0},
        PerMethodCase{-2.1, 0, -3.0, -2.0, -2.0},
        // 2.675 is stored as 2.67499999999999982236431605997495353221893310546875.
        PerMethodCase{2.675, 2, 2.68, 2.67, 2.68}, PerMethodCase{2.675, 3, 2.675, 2.675, 2.675},
        PerMethodCase{1e-7, 0, 1.0, 0.0, 0.0}, PerMethodCase{1e-7, 2, 0.01, 0.0, 0.0},
        PerMethodCase{123456789.123456789, 0, 123456790.0, 123456789.0, 123456789.0},
        PerMethodCase{123456789.123456789, 3, 123456789.124, 123456789.123, 123456789.123},
        PerMethodCase{123456789.123456789, 5, 123456789.12346, 123456789.12345, 123456789.12346},
        PerMethodCase{0.1 + 0.2, 2, 0.3, 0.3, 0.3}, PerMethodCase{2.0 / 3.0, 2, 0.67, 0.66, 0.67},
        PerMethodCase{4302374683.27, 2, 4302374683.28, 4302374683.27, 4302374683.27},
        PerMethodCase{4503599627370495.5, 0, 4503599627370496.0, 4503599627370496.0, 4503599627370496.0},
        PerMethodCase{-0.001, 2, -0.01, 0.0, 0.0}));

// Digits beyond the sixteenth are dropped one at a time, each rounding on the
// digit it drops. 1.7539801777409665 lies 0.484 units past ...966 at fifteen
// places, below the half, yet its seventeenth digit and beyond carry it up to
// ...967, and that decimal is what the methods then round.
INSTANTIATE_TEST_SUITE_P(
    DigitByDigitCarries, RoundingByMethod,
    testing::Values(PerMethodCase{1.7539801777409665, 15, 1.753980177740967, 1.753980177740967, 1.753980177740967},
                    PerMethodCase{1.7539801777409665, 14, 1.75398017774097, 1.75398017774096, 1.75398017774097}));

// Places at or beyond the decimal's own leave it unrounded, yet the result is
// the sixteen-digit decimal, which need not be the input float.
INSTANTIATE_TEST_SUITE_P(
    PlacesBeyondTheDecimal, RoundingByMethod,
    testing::Values(PerMethodCase{0.1 + 0.2, 20, 0.3, 0.3, 0.3},
                    PerMethodCase{1.0000000000000002, 5, 1.0, 1.0, 1.0},
                    PerMethodCase{123456789.123456789, 7, 123456789.1234568, 123456789.1234568, 123456789.1234568},
                    PerMethodCase{2.5, 29, 2.5, 2.5, 2.5}, PerMethodCase{2.5, 255, 2.5, 2.5, 2.5}));

// No decimal has more than 28 places: tiny floats become zero or one unit at
// 28 places, and the way back divides by the double nearest to 10^28.
INSTANTIATE_TEST_SUITE_P(
    TinyMagnitudes, RoundingByMethod,
    testing::Values(PerMethodCase{1e-28, 28, 1.0000000000000001e-28, 1.0000000000000001e-28, 1.0000000000000001e-28},
                    PerMethodCase{1e-28, 27, 1e-27, 0.0, 0.0},
                    // The largest float that vanishes, and the next one up.
                    PerMethodCase{9.444444444444444e-29, 28, 0.0, 0.0, 0.0},
                    PerMethodCase{9.444444444444445e-29, 28, 1.0000000000000001e-28, 1.0000000000000001e-28,
                                  1.0000000000000001e-28},
                    PerMethodCase{4e-29, 0, 0.0, 0.0, 0.0}, PerMethodCase{4e-29, 28, 0.0, 0.0, 0.0},
                    PerMethodCase{4e-29, 255, 0.0, 0.0, 0.0},
                    PerMethodCase{-std::numeric_limits<double>::denorm_min(), 28, 0.0, 0.0, 0.0}));

// Whole floats keep their value up to 2^96 (which itself comes back as
// 2^96 through the nearest-float conversion of 79228162514264337593543950330).
INSTANTIATE_TEST_SUITE_P(
    WholeMagnitudes, RoundingByMethod,
    testing::Values(PerMethodCase{0x1p96, 0, 0x1p96, 0x1p96, 0x1p96},
                    PerMethodCase{-0x1p96, 2, -0x1p96, -0x1p96, -0x1p96},
                    PerMethodCase{0x1.fffffffffffffp95, 0, 0x1.fffffffffffffp95, 0x1.fffffffffffffp95,
                                  0x1.fffffffffffffp95},
                    PerMethodCase{1e20, 3, 1e20, 1e20, 1e20}));

TEST(Rounding, NegativeZeroComesBackPositiveUnderEveryMethodAndPrecision) {
    for (const RoundingMethod method : kMethods) {
        for (const int places : {0, 1, 2, 28, 29, 255}) {
            EXPECT_TRUE(same_bits(round(method, -0.0, static_cast<std::uint8_t>(places)), 0.0));
        }
    }
}

// Values without a decimal form are handed back as they are.
TEST(Rounding, ValuesWithoutDecimalFormAreReturnedUnchanged) {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double above_two_96 = std::nextafter(0x1p96, kInfinity);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const RoundingMethod method : kMethods) {
        for (const double value : {kInfinity, -kInfinity, above_two_96, -above_two_96, 0x1p97, -1e300,
                                   std::numeric_limits<double>::max()}) {
            EXPECT_TRUE(same_bits(round(method, value, 2), value));
        }
        EXPECT_TRUE(same_bits(round(method, nan, 0), nan));
        EXPECT_TRUE(same_bits(round(method, -nan, 0), -nan));
    }
}

}  // namespace
}  // namespace solvane
