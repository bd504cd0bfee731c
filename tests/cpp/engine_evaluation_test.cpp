// Pricing with the procedures that read the demand and variables, round, and
// bind variables for their sub-procedure.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// Used both as a constant price and as the input to Floor, where the expected outcome is NaN
// itself.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A program is its procedures in order of addition; the last one is priced.
struct PricingCase {
    const char* name;
    // Called once per run of the test, which moves each procedure it returns into the program.
    std::function<std::vector<P>()> procedures;  // added under 1, 2, 3, ...
    // Points at one of the file-scope demands below, which outlive every case.
    const Demand* demand;
    Expected expected;
};

class Pricing : public ::testing::TestWithParam<PricingCase> {};

TEST_P(Pricing, GivesTheExpectedOutcome) {
    const PricingCase& c = GetParam();
    Program program;
    ProcedureIndex index = 0;
    // `index` ends at the count of procedures, so the last one added is the one priced, and a
    // procedure refers to earlier ones by their position from 1.
    for (P& procedure : c.procedures()) add(program, ++index, std::move(procedure));
    EXPECT_TRUE(gives(program.execute(*c.demand, index), c.expected));
}

// Calls each maker in order, so a maker's position in the list becomes its index in the program.
std::vector<P> procedures(std::initializer_list<std::function<P()>> makers) {
    std::vector<P> result;
    for (const auto& make : makers) result.push_back(make());
    return result;
}

P constant(double value) { return P{P::ReturnConstant{value}}; }
P undefined(std::optional<std::string> title) { return P{P::ReturnUndefined{std::move(title)}}; }
P variable(std::string name, double fallback) { return P{P::GetVariable{std::move(name), fallback}}; }
P formula_over(std::string_view code, std::vector<ProcedureIndex> sub_procedures) {
    return P{P::Formula{formula(code), std::move(sub_procedures)}};
}

// `plain` has no attributes; `sized` has the number "size" at 3.5 and the text "colour", which
// reading as a price reports as the wrong type.
const Demand plain;
const Demand sized = Demand().with("size", number(3.5)).with("colour", text("red"));

INSTANTIATE_TEST_SUITE_P(
    Leaves, Pricing,
    ::testing::Values(
        PricingCase{"constant_nan", [] { return procedures({[] { return constant(nan); }}); }, &plain, Expected::price_of(nan)},
        PricingCase{"titled_undefined", [] { return procedures({[] { return undefined("closed"); }}); }, &plain,
                    Expected::undefined("closed")},
        PricingCase{"empty_title_is_a_message", [] { return procedures({[] { return undefined(""); }}); }, &plain,
                    Expected::undefined("")},
        PricingCase{"untitled_undefined", [] { return procedures({[] { return undefined(std::nullopt); }}); }, &plain,
                    Expected::undefined("<none>")},
        PricingCase{"attribute", [] { return procedures({[] { return P{P::GetAttribute{"size"}}; }}); }, &sized,
                    Expected::price_of(3.5)},
        PricingCase{"missing_attribute", [] { return procedures({[] { return P{P::GetAttribute{"size"}}; }}); }, &plain,
                    Expected::undefined("Missing attribute size")},
        PricingCase{"text_attribute", [] { return procedures({[] { return P{P::GetAttribute{"colour"}}; }}); }, &sized,
                    Expected::undefined("Attribute colour had the wrong type")},
        PricingCase{"unbound_variable_gives_default", [] { return procedures({[] { return variable("x", 7); }}); },
                    &plain, Expected::price_of(7)}),
    [](const auto& info) { return std::string(info.param.name); });

// Round, Ceil and Floor each pass an Undefined from their sub-procedure through unchanged; Round
// keeps the infinity of 1 / 0, and Ceil of -0.5 must give negative zero.
INSTANTIATE_TEST_SUITE_P(
    Rounding, Pricing,
    ::testing::Values(
        PricingCase{"round_half_up",
                    [] { return procedures({[] { return constant(2.675); },
                                            [] { return P{P::Round{2, RoundingMethod::HALF_UP, 1}}; }}); },
                    &plain, Expected::price_of(2.68)},
        PricingCase{"round_keeps_undefined",
                    [] { return procedures({[] { return undefined("m"); },
                                            [] { return P{P::Round{2, RoundingMethod::UP, 1}}; }}); },
                    &plain, Expected::undefined("m")},
        PricingCase{"round_infinity",
                    [] { return procedures({[] { return formula_over("1 / 0", {}); },
                                            [] { return P{P::Round{2, RoundingMethod::UP, 1}}; }}); },
                    &plain, Expected::price_of(std::numeric_limits<double>::infinity())},
        PricingCase{"ceil_of_minus_half_is_minus_zero",
                    [] { return procedures({[] { return constant(-0.5); }, [] { return P{P::Ceil{1}}; }}); }, &plain,
                    Expected::price_of(-0.0)},
        PricingCase{"ceil_keeps_undefined",
                    [] { return procedures({[] { return undefined("m"); }, [] { return P{P::Ceil{1}}; }}); }, &plain,
                    Expected::undefined("m")},
        PricingCase{"floor",
                    [] { return procedures({[] { return constant(-2.5); }, [] { return P{P::Floor{1}}; }}); }, &plain,
                    Expected::price_of(-3.0)},
        PricingCase{"floor_of_nan",
                    [] { return procedures({[] { return constant(nan); }, [] { return P{P::Floor{1}}; }}); }, &plain,
                    Expected::price_of(nan)},
        PricingCase{"floor_keeps_undefined",
                    [] { return procedures({[] { return undefined("m"); }, [] { return P{P::Floor{1}}; }}); }, &plain,
                    Expected::undefined("m")}),
    [](const auto& info) { return std::string(info.param.name); });

// Bindings: a SetEnv's names win over what is bound around it, a
// SetFallback's only fill names nothing binds.
INSTANTIATE_TEST_SUITE_P(
    Frames, Pricing,
    ::testing::Values(
        PricingCase{"setenv_over_fallback",
                    [] {
                        // Trace: the SetEnv's x = 1 replaces the fallback's 2, while the fallback
                        // still fills y with 3, giving 4.
                        return procedures({[] { return formula_over("x + y", {}); },
                                           [] { return P{P::SetFallback{{{"x", 2}, {"y", 3}}, 1}}; },
                                           [] { return P{P::SetEnv{{{"x", 1}}, 2}}; }});
                    },
                    &plain, Expected::price_of(4)},
        PricingCase{"fallback_over_setenv",
                    [] {
                        // The outer SetFallback's x = 2 does not replace the 1 bound by the SetEnv
                        // beneath it.
                        return procedures({[] { return variable("x", 0); },
                                           [] { return P{P::SetEnv{{{"x", 1}}, 1}}; },
                                           [] { return P{P::SetFallback{{{"x", 2}}, 2}}; }});
                    },
                    &plain, Expected::price_of(1)},
        PricingCase{"inner_setenv_wins",
                    [] {
                        // The SetEnv at index 2, nearer the variable, binds 1 and wins over the
                        // outer 2.
                        return procedures({[] { return variable("x", 0); },
                                           [] { return P{P::SetEnv{{{"x", 1}}, 1}}; },
                                           [] { return P{P::SetEnv{{{"x", 2}}, 2}}; }});
                    },
                    &plain, Expected::price_of(1)},
        PricingCase{"outer_fallback_fills_first",
                    [] {
                        // Of two SetFallbacks the outer one fills x with 2 first, and the inner
                        // one then leaves it.
                        return procedures({[] { return variable("x", 0); },
                                           [] { return P{P::SetFallback{{{"x", 1}}, 1}}; },
                                           [] { return P{P::SetFallback{{{"x", 2}}, 2}}; }});
                    },
                    &plain, Expected::price_of(2)},
        // Bindings end with the procedure that made them: the second operand
        // does not see the first operand's SetEnv.
        PricingCase{"bindings_are_scoped",
                    [] {
                        // Operand 1 is procedure 2, which prices 1 under its SetEnv; operand 2 is
                        // procedure 1 run without that binding, which gives its default 5: 1 * 10
                        // + 5 = 15.
                        return procedures({[] { return variable("x", 5); },
                                           [] { return P{P::SetEnv{{{"x", 1}}, 1}}; },
                                           [] { return formula_over("#1 * 10 + #2", {2, 1}); }});
                    },
                    &plain, Expected::price_of(15)},
        // A variable is looked up by its text exactly.
        PricingCase{"names_match_exactly",
                    [] {
                        // Neither "x" nor "X " with its trailing space is "X", so the variable
                        // takes its default 9.
                        return procedures({[] { return variable("X", 9); },
                                           [] { return P{P::SetEnv{{{"x", 1}, {"X ", 2}}, 1}}; }});
                    },
                    &plain, Expected::price_of(9)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace solvane::engine_test
