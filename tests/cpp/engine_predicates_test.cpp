// Branch predicates and matrix conditions: half-open ranges, absent bounds,
// NaN and the quantity tolerance.
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// Used as a NaN quantity, a NaN bound and a NaN attribute value, and `inf` as an infinite bound.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// An empty optional stands for an absent bound: `open` for quantities, `open_day` for dates.
const std::optional<double> open;
const std::optional<Day> open_day;

// One table row: the predicate, the demand it is run on, and whether it must hold. The name
// becomes the gtest case name through each instantiation's name lambda.
struct PredicateCase {
    const char* name;
    Pred predicate;
    Demand demand;
    bool holds;
};

class PredicateTest : public ::testing::TestWithParam<PredicateCase> {};

TEST_P(PredicateTest, Holds) {
    const PredicateCase& c = GetParam();
    EXPECT_EQ(c.predicate.execute_predicate(c.demand), c.holds);
}

// Each builder sets one field of an otherwise empty demand. `attribute` always uses the name "a",
// which every attribute case below tests.
Demand on(std::int64_t day) { return Demand().dated(day); }
Demand quantity(double amount) { return Demand().of_quantity(amount); }
Demand attribute(Value value) { return Demand().with("a", std::move(value)); }

// Validity ranges are half-open: [1, 31) holds on day 1 and day 30 but not on day 31, and [5, 5)
// holds on no day. An absent bound removes that side's limit, so day -1000 passes an upper bound
// alone. `execution` tests the start date from `started_on` and ignores `dated`: start 1 in [1, 2)
// holds despite date 5, and start 5 fails despite date 1.
INSTANTIATE_TEST_SUITE_P(
    Dates, PredicateTest,
    ::testing::Values(PredicateCase{"unbounded", Pred::validity(open_day, open_day), on(-99), true},
                      PredicateCase{"empty_range", Pred::validity(Day{5}, Day{5}), on(5), false},
                      PredicateCase{"lower_included", Pred::validity(Day{1}, Day{31}), on(1), true},
                      PredicateCase{"last_before_upper", Pred::validity(Day{1}, Day{31}), on(30), true},
                      PredicateCase{"upper_excluded", Pred::validity(Day{1}, Day{31}), on(31), false},
                      PredicateCase{"only_upper", Pred::validity(open_day, Day{31}), on(-1000), true},
                      PredicateCase{"execution_reads_start_date", Pred::execution(Day{1}, Day{2}),
                                    Demand().dated(5).started_on(1), true},
                      PredicateCase{"execution_ignores_date", Pred::execution(Day{1}, Day{2}),
                                    Demand().dated(1).started_on(5), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Quantity ranges are half-open too: [1, 10) takes 9.999 but not 10. A NaN quantity fails even an
// infinite upper bound, yet passes when both bounds are absent. A NaN bound fails every quantity,
// even 1.
INSTANTIATE_TEST_SUITE_P(
    Quantities, PredicateTest,
    ::testing::Values(PredicateCase{"lower_included", Pred::quantity(1.0, 10.0), quantity(1), true},
                      PredicateCase{"just_below_upper", Pred::quantity(1.0, 10.0), quantity(9.999), true},
                      PredicateCase{"upper_excluded", Pred::quantity(1.0, 10.0), quantity(10), false},
                      PredicateCase{"only_upper", Pred::quantity(open, 10.0), quantity(-5), true},
                      PredicateCase{"only_lower", Pred::quantity(0.0, open), quantity(1e300), true},
                      PredicateCase{"nan_quantity_bounded", Pred::quantity(open, inf), quantity(nan), false},
                      PredicateCase{"nan_quantity_unbounded", Pred::quantity(open, open), quantity(nan), true},
                      PredicateCase{"nan_lower_bound", Pred::quantity(nan, open), quantity(1), false},
                      PredicateCase{"nan_upper_bound", Pred::quantity(open, nan), quantity(1), false}),
    [](const auto& info) { return std::string(info.param.name); });

// An absent attribute fails even an unbounded range, while any present value, text included,
// passes it. A text "5" fails [0, 10) but passes a lower bound of 0 alone, so text orders above
// every number. A NaN lower bound lets -1e9 through and a NaN upper bound rejects it. In
// `matches_attributes`, 1 equals 1.0, a number never equals text, and a NaN matches every number
// but still needs the attribute to be present.
INSTANTIATE_TEST_SUITE_P(
    Attributes, PredicateTest,
    ::testing::Values(
        PredicateCase{"absent_unbounded", Pred::attribute_in_range("a", std::nullopt, std::nullopt), Demand(), false},
        PredicateCase{"any_value_unbounded", Pred::attribute_in_range("a", std::nullopt, std::nullopt),
                      attribute(text("x")), true},
        PredicateCase{"text_not_below_number", Pred::attribute_in_range("a", number(0), number(10)),
                      attribute(text("5")), false},
        PredicateCase{"text_above_number", Pred::attribute_in_range("a", number(0), std::nullopt),
                      attribute(text("5")), true},
        PredicateCase{"nan_lower_holds_below_upper", Pred::attribute_in_range("a", number(nan), number(10)),
                      attribute(number(-1e9)), true},
        PredicateCase{"nan_upper_holds_for_none", Pred::attribute_in_range("a", std::nullopt, number(nan)),
                      attribute(number(-1e9)), false},
        PredicateCase{"numbers_compare_as_floats", Pred::matches_attributes("a", number(1)), attribute(number(1.0)),
                      true},
        PredicateCase{"number_is_not_text", Pred::matches_attributes("a", number(1)), attribute(text("1")), false},
        PredicateCase{"nan_matches_every_number", Pred::matches_attributes("a", number(nan)), attribute(number(42)),
                      true},
        PredicateCase{"nan_needs_the_attribute", Pred::matches_attributes("a", number(nan)), Demand(), false},
        PredicateCase{"otherwise", Pred::otherwise(), Demand(), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same table shape as `PredicateCase`, run through `Cond::matches` instead of
// `execute_predicate`.
struct ConditionCase {
    const char* name;
    Cond condition;
    Demand demand;
    bool holds;
};

class ConditionTest : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTest, Matches) {
    const ConditionCase& c = GetParam();
    EXPECT_EQ(c.condition.matches(c.demand), c.holds);
}

// Date and quantity ranges keep the half-open rule, and `ExecutionDateIs` reads the start date, so
// date 4 with start 2 fails. `QuantityIs` accepts a difference of 1e-10 from 2.0 but rejects about
// 1e-9, and 1e-9 against 0.0 fails as well. An infinite quantity does not equal an infinite
// target, and a NaN quantity fails both `QuantityIs` and the range (-inf, inf).
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionTest,
    ::testing::Values(
        ConditionCase{"date_lower_included", Cond{Cond::DemandDateInRange{Day{1}, Day{3}}}, on(1), true},
        ConditionCase{"date_upper_excluded", Cond{Cond::DemandDateInRange{Day{1}, Day{3}}}, on(3), false},
        ConditionCase{"date_is", Cond{Cond::DemandDateIs{Day{4}}}, on(4), true},
        ConditionCase{"execution_date_reads_start_date", Cond{Cond::ExecutionDateIs{Day{4}}},
                      Demand().dated(4).started_on(2), false},
        ConditionCase{"execution_date_in_range", Cond{Cond::ExecutionDateInRange{Day{1}, Day{3}}},
                      Demand().started_on(2), true},
        ConditionCase{"quantity_upper_excluded", Cond{Cond::QuantityInRange{1, 10}}, quantity(10), false},
        ConditionCase{"quantity_nan", Cond{Cond::QuantityInRange{-inf, inf}}, quantity(nan), false},
        ConditionCase{"quantity_within_tolerance", Cond{Cond::QuantityIs{2.0}}, quantity(2.0000000001), true},
        ConditionCase{"quantity_beyond_tolerance", Cond{Cond::QuantityIs{2.0}}, quantity(2.000000001), false},
        ConditionCase{"quantity_at_tolerance", Cond{Cond::QuantityIs{0.0}}, quantity(1e-9), false},
        ConditionCase{"quantity_infinity", Cond{Cond::QuantityIs{inf}}, quantity(inf), false},
        ConditionCase{"quantity_is_nan", Cond{Cond::QuantityIs{1.0}}, quantity(nan), false},
        ConditionCase{"attribute_text_not_in_numbers", Cond{Cond::AttributeInRange{"a", number(0), number(10)}},
                      attribute(text("5")), false},
        ConditionCase{"attribute_in_range", Cond{Cond::AttributeInRange{"a", number(0), number(10)}},
                      attribute(number(0)), true},
        ConditionCase{"attribute_is", Cond{Cond::AttributeIs{"a", text("x")}}, attribute(text("x")), true},
        ConditionCase{"attribute_is_absent", Cond{Cond::AttributeIs{"a", number(nan)}}, Demand(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// `CountingDemand` records every attribute read. `otherwise` reads nothing, and each of the two
// attribute tests reads only its own name once, which gives two reads in total.
TEST(Predicates, ReadOnlyWhatTheyTest) {
    CountingDemand demand;
    EXPECT_TRUE(Pred::otherwise().execute_predicate(demand));
    EXPECT_FALSE(Pred::matches_attributes("a", number(1)).execute_predicate(demand));
    EXPECT_FALSE((Cond{Cond::AttributeIs{"b", number(1)}}.matches(demand)));
    EXPECT_EQ(demand.reads_of("a"), 1);
    EXPECT_EQ(demand.reads_of("b"), 1);
    EXPECT_EQ(demand.reads.size(), 2u);
}

}  // namespace
}  // namespace solvane::engine_test
