/*
 * Feeds decimal texts to number_from_text and compares each result bit for bit with the double
 * written as the same literal in the test, or with infinity or zero past the range of doubles. The
 * cases cover subnormals and their rounding boundary, exponents whose size alone would overflow,
 * and mantissas of up to 10,000 digits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "core/formulae/number_text.hpp"

namespace solvane::formulae {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

struct NumberCase {
    std::string text;
    double value;
};

// Case names are cut to 40 characters because several texts run to thousands of digits.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.text.substr(0, 40) << (c.text.size() > 40 ? "..." : ""); }

class FormulaNumber : public testing::TestWithParam<NumberCase> {};

// 2.4703282292062328e-324 lies just above half the smallest subnormal and rounds up to it, while
// the ...327 variant lies below and gives 0. 0.0001e309 and 1000e305 need mantissa and exponent
// combined before judging range.
TEST_P(FormulaNumber, ConvertsToTheNearestDouble) {
    const double converted = number_from_text(GetParam().text);
    // A 1 after 9,982 zeros pushes 2^53 + 1 above halfway, to 2^53 + 2, while all zeros keep the
    // tie, which goes to even. Ten thousand 1s times 1e-9980 give about 1.11e19.
    const double expected = GetParam().value;
    // Bitwise, so that 0.0 is not taken for -0.0 and no near miss passes.
    EXPECT_EQ(std::memcmp(&converted, &expected, sizeof(double)), 0) << converted << " != " << expected;
}

// The compiler converts the expected literals, correctly rounded.
INSTANTIATE_TEST_SUITE_P(
    InRange, FormulaNumber,
    testing::Values(NumberCase{"0", 0.0},
                    NumberCase{"0.1", 0.1},
                    NumberCase{"1.5E-3", 1.5e-3},
                    NumberCase{"1E+05", 1e5},
                    NumberCase{"007.50", 7.5},
                    NumberCase{"2.2250738585072011e-308", 2.2250738585072011e-308},
                    NumberCase{"4.9406564584124654e-324", 4.9406564584124654e-324},
                    NumberCase{"2.4703282292062328e-324", 4.9406564584124654e-324},
                    NumberCase{"1.7976931348623158e308", 1.7976931348623158e308},
                    // 2^53 + 1 lies halfway between two doubles: ties go to even.
                    NumberCase{"9007199254740993", 9007199254740992.0},
                    NumberCase{"0.0001e309", 1e305},
                    NumberCase{"1000e305", 1e308}));

// Beyond the doubles: too large is infinity, too small is zero, however
// many digits the mantissa or the exponent has.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, FormulaNumber,
    testing::Values(NumberCase{"1e400", infinity},
                    NumberCase{"1e-400", 0.0},
                    NumberCase{"1.7976931348623159e308", infinity},
                    NumberCase{"2.4703282292062327e-324", 0.0},
                    NumberCase{"10000e305", infinity},
                    NumberCase{"0.00001e-320", 0.0},
                    NumberCase{"0e99999999999999999999", 0.0},
                    NumberCase{"0.000e-99999999999999999999", 0.0},
                    NumberCase{"1e-99999999999999999999", 0.0},
                    NumberCase{"1e99999999999999999999", infinity},
                    NumberCase{"110e99999999999999999999999999999999", infinity},
                    NumberCase{"110e-99999999999999999999999999999999", 0.0},
                    NumberCase{"1" + std::string(400, '0'), infinity},
                    NumberCase{"0." + std::string(400, '0') + "1", 0.0},
                    NumberCase{"0." + std::string(400, '0') + "1e800", infinity},
                    NumberCase{std::string(10'000, '7'), infinity}));

// Long mantissas round on their last digit, not on a truncated prefix.
INSTANTIATE_TEST_SUITE_P(
    LongMantissa, FormulaNumber,
    testing::Values(NumberCase{"1." + std::string(9'998, '0') + "1", 1.0},
                    NumberCase{"9007199254740993." + std::string(9'983, '0'), 9007199254740992.0},
                    NumberCase{"9007199254740993." + std::string(9'982, '0') + "1", 9007199254740994.0},
                    NumberCase{"0." + std::string(9'000, '0') + "1e9003", 100.0},
                    NumberCase{std::string(10'000, '1') + "e-9980", 1.111111111111111111111e19}));

}  // namespace
}  // namespace solvane::formulae
