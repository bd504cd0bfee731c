// Results and their arithmetic, and totalized comparison.
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/result.hpp"
#include "core/totalize.hpp"
#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

ProcessResult value(double number) { return ProcessResult::value(number); }
ProcessResult undefined(std::string_view message) { return ProcessResult::annotated_undefined(message); }
ProcessResult unexplained() { return ProcessResult(ResultView::undefined(UndefinedReason::Unexplained)); }

// Whatever the operator, the result is the first undefined operand, left before right. Dividing an
// undefined by zero stays undefined, and a NaN price on the left does not hide an undefined on the
// right.
TEST(ProcessResultArithmetic, FirstUndefinedOperandLeftBeforeRightIsTheResult) {
    EXPECT_TRUE(gives(undefined("m1") + undefined("m2"), Expected::undefined("m1")));
    EXPECT_TRUE(gives(value(1) - undefined("m2"), Expected::undefined("m2")));
    EXPECT_TRUE(gives(unexplained() * value(2), Expected::undefined("<none>")));
    EXPECT_TRUE(gives(undefined("m") / value(0), Expected::undefined("m")));
    EXPECT_TRUE(gives(value(nan) + undefined("m"), Expected::undefined("m")));
}

// `operation` is a standard function object applied to two price results through their arithmetic
// operators, so each case checks that the result computes in IEEE double precision.
struct IeeeCase {
    const char* name;
    std::function<ProcessResult(ProcessResult, ProcessResult)> operation;
    double left, right, expected;
};

class ProcessResultIeee : public ::testing::TestWithParam<IeeeCase> {};

TEST_P(ProcessResultIeee, ComputesInDoublePrecision) {
    const IeeeCase& c = GetParam();
    EXPECT_TRUE(gives(c.operation(value(c.left), value(c.right)), Expected::price_of(c.expected)));
}

// The sign of zero matters: 1 / -0.0 gives -inf. The 0.1 + 0.2 case shows the sum is rounded to
// the nearest double, not kept exact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessResultIeee,
    ::testing::Values(IeeeCase{"one_over_zero", std::divides<>{}, 1, 0, inf},
                      IeeeCase{"minus_one_over_zero", std::divides<>{}, -1, 0, -inf},
                      IeeeCase{"one_over_minus_zero", std::divides<>{}, 1, -0.0, -inf},
                      IeeeCase{"zero_over_zero", std::divides<>{}, 0, 0, nan},
                      IeeeCase{"inf_minus_inf", std::minus<>{}, inf, inf, nan},
                      IeeeCase{"nan_times_zero", std::multiplies<>{}, nan, 0, nan},
                      IeeeCase{"rounds_to_nearest", std::plus<>{}, 0.1, 0.2, 0.30000000000000004}),
    [](const auto& info) { return std::string(info.param.name); });

// Negation flips the sign bit even on zero, giving -0.0 from 0 and 0.0 from -0.0.
TEST(ProcessResultNegation, FlipsTheSignBitOfAPriceAndKeepsAnUndefined) {
    EXPECT_TRUE(gives(-value(0), Expected::price_of(-0.0)));
    EXPECT_TRUE(gives(-value(-0.0), Expected::price_of(0.0)));
    EXPECT_TRUE(gives(-value(nan), Expected::price_of(nan)));
    EXPECT_TRUE(gives(-undefined("m"), Expected::undefined("m")));
}

// `map_result` gives a variant holding a double for a price, or an optional message for an
// undefined, empty when nothing explains it.
TEST(ProcessResultMapping, GivesThePriceOrTheOptionalMessage) {
    EXPECT_TRUE(std::isnan(std::get<double>(value(nan).map_result())));
    EXPECT_EQ(std::get<std::optional<std::string>>(unexplained().map_result()), std::nullopt);
    EXPECT_EQ(std::get<std::optional<std::string>>(undefined("m").map_result()), "m");
}

// Each reason is combined with the cited name "size" and the number 12. `Titled` uses the name as
// the whole message, and only `SubstepOutOfRange` uses the number.
TEST(ProcessResultMessages, AreFormedFromTheReasonAndWhatItCites) {
    struct Case {
        UndefinedReason reason;
        const char* expected;
    };
    for (const Case& c : {Case{UndefinedReason::Titled, "size"},
                          Case{UndefinedReason::MissingAttribute, "Missing attribute size"},
                          Case{UndefinedReason::AttributeWrongType, "Attribute size had the wrong type"},
                          Case{UndefinedReason::EngineError, "An error occurred"},
                          Case{UndefinedReason::NoBranchMatched, "No branch matched"},
                          Case{UndefinedReason::NoMatchingBranch, "No matching branch"},
                          Case{UndefinedReason::NoMatrixRowMatched, "Not matched row in matrix"},
                          Case{UndefinedReason::MissingVariable, "Varible size is missing"},
                          Case{UndefinedReason::SubstepOutOfRange, "IndexError 12"}}) {
        EXPECT_EQ(ResultView::undefined(c.reason, "size", 12).message(), c.expected);
    }
}

// The view only cites the string. The clone must hold its own copy, since the source is destroyed
// before the moved result reads its message.
TEST(ProcessResultClone, OwnsWhatItCites) {
    auto cited = std::make_unique<std::string>("a name long enough to live on the heap");
    ProcessResult original(ResultView::undefined(UndefinedReason::MissingAttribute, *cited));
    ProcessResult copy = original.clone();
    cited.reset();
    ProcessResult moved = std::move(copy);
    EXPECT_EQ(moved.message(), "Missing attribute a name long enough to live on the heap");
}

// `Totalized` treats a NaN as equal to every value and -0.0 as equal to 0.0. The nested loops
// check that `<=>` never yields unordered, even for a NaN.
TEST(Totalized, NanEqualsEverythingAndOtherNumbersCompareAsUsual) {
    using T = Totalized<double>;
    EXPECT_EQ(T::from(nan), T::from(5.0));
    EXPECT_EQ(T::from(nan), T::from(nan));
    EXPECT_EQ(T::from(-0.0), T::from(0.0));
    EXPECT_LT(T::from(1.0), T::from(2.0));
    EXPECT_EQ(T::from(2.5).into(), 2.5);
    // Not transitive where a NaN is involved.
    EXPECT_TRUE(T::from(1.0) == T::from(nan) && T::from(nan) == T::from(2.0) && T::from(1.0) < T::from(2.0));
    for (double left : {nan, 1.0, -inf}) {
        for (double right : {nan, 1.0, inf}) {
            EXPECT_NE(std::partial_ordering(T::from(left) <=> T::from(right)), std::partial_ordering::unordered);
        }
    }
}

}  // namespace
}  // namespace solvane::engine_test
