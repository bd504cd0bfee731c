// The attribute values that demands carry and programs compare: their order,
// equality and reading as numbers, and the date-time layout behind them.
#include <compare>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ext/types.hpp"

namespace solvane::ext {
namespace {

// Used to check that a NaN number orders as equal to every number.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each helper wraps one payload alternative; the cases below show these alternatives ordering as
// number, text, duration, date-time, reference.
TypedValue number(double value) { return {TypedValue::Number::from(value)}; }
TypedValue text(std::string value) { return {std::move(value)}; }
// Both parts are signed: (-1, -500'000'000) is minus one and a half seconds, and (0, -1000) is
// minus one microsecond.
TypedValue duration(std::int64_t seconds, std::int32_t nanoseconds) { return {BareTimeDelta{seconds, nanoseconds}}; }
TypedValue date_time(const BareDateTime::Fields& fields) { return {BareDateTime(fields)}; }
TypedValue reference(std::string name, std::uint64_t id) { return {ExternalObject{std::move(name), id}}; }

// The name becomes the test's name through the lambda at the end of the instantiation, so it must
// be unique and use only letters, digits and underscores.
struct OrderCase {
    const char* name;
    TypedValue left, right;
    std::weak_ordering expected;
};

class TypedValueOrder : public ::testing::TestWithParam<OrderCase> {};

// Comparing in both directions catches an operator that is not antisymmetric, and the equality
// check catches `==` disagreeing with `<=>`.
TEST_P(TypedValueOrder, ComparesBothWaysAndAgreesWithEquality) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(c.left <=> c.right, c.expected);
    // `0 <=> expected` reverses the expectation: less becomes greater, and equivalent stays
    // equivalent.
    EXPECT_EQ(c.right <=> c.left, 0 <=> c.expected);
    EXPECT_EQ(c.left == c.right, c.expected == std::weak_ordering::equivalent);
}

// A weak ordering fits because equivalent values can differ: a NaN equals 5.0, and -0.0 equals
// 0.0.
constexpr auto less = std::weak_ordering::less;
constexpr auto equal = std::weak_ordering::equivalent;
constexpr auto greater = std::weak_ordering::greater;

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedValueOrder,
    ::testing::Values(
        // Variants order by position, whatever their payloads.
        OrderCase{"number_below_empty_text", number(1e300), text(""), less},
        OrderCase{"text_below_duration", text("\xff"), duration(-5, 0), less},
        OrderCase{"duration_below_date_time", duration(1'000'000, 0), date_time({1, 1, 1, 0, 0, 0, 0}), less},
        OrderCase{"date_time_below_reference", date_time({9999, 12, 31, 23, 59, 59, 999999}), reference("", 0), less},
        OrderCase{"number_below_reference", number(std::numeric_limits<double>::infinity()), reference("", 0), less},
        OrderCase{"nan_below_text", number(nan), text(""), less},
        // Numbers: a NaN equals every number; -0.0 equals 0.0.
        OrderCase{"nan_equals_five", number(nan), number(5.0), equal},
        OrderCase{"nan_equals_nan", number(nan), number(nan), equal},
        OrderCase{"minus_zero_equals_zero", number(-0.0), number(0.0), equal},
        OrderCase{"numbers_numerically", number(-1.5), number(2.0), less},
        // Texts: by UTF-8 bytes, a proper prefix first.
        OrderCase{"capital_before_small", text("Z"), text("a"), less},
        OrderCase{"longer_after_its_prefix", text("ab"), text("a"), greater},
        OrderCase{"e_acute_after_z", text("\xc3\xa9"), text("z"), greater},
        OrderCase{"same_text", text("same"), text("same"), equal},
        OrderCase{"nul_counts", text(std::string("a\0b", 3)), text("a"), greater},
        // Durations: by signed length.
        OrderCase{"minus_one_microsecond_below_zero", duration(0, -1000), duration(0, 0), less},
        OrderCase{"zero_below_one_microsecond", duration(0, 0), duration(0, 1000), less},
        OrderCase{"minus_one_and_a_half_seconds_below_minus_one", duration(-1, -500'000'000), duration(-1, 0), less},
        OrderCase{"same_duration", duration(86400, 5000), duration(86400, 5000), equal},
        // Date-times: chronologically, field by field.
        OrderCase{"one_microsecond_later",
                  date_time({2024, 1, 1, 0, 0, 0, 0}), date_time({2024, 1, 1, 0, 0, 0, 1}), less},
        OrderCase{"month_before_day",
                  date_time({2024, 1, 31, 23, 59, 59, 999999}), date_time({2024, 2, 1, 0, 0, 0, 0}), less},
        OrderCase{"year_before_month",
                  date_time({2023, 12, 31, 0, 0, 0, 0}), date_time({2024, 1, 1, 0, 0, 0, 0}), less},
        OrderCase{"same_date_time",
                  date_time({2024, 2, 29, 12, 0, 0, 7}), date_time({2024, 2, 29, 12, 0, 0, 7}), equal},
        // References: names first, by bytes, then ids as numbers.
        OrderCase{"ids_as_numbers", reference("a", 10), reference("a", 2), greater},
        OrderCase{"names_before_ids", reference("B", 1), reference("a", 0), less},
        OrderCase{"name_prefix_first", reference("a", 5), reference("ab", 0), less},
        OrderCase{"largest_id", reference("a", std::numeric_limits<std::uint64_t>::max()), reference("a", 0), greater},
        OrderCase{"same_reference", reference("a", 3), reference("a", 3), equal}),
    [](const auto& info) { return std::string(info.param.name); });

// `to_float` returns an optional, and only the number alternative yields a value: the text "3" is
// not parsed.
TEST(TypedValueAsNumber, OnlyNumbersReadAsFloats) {
    EXPECT_EQ(SolvanePyTypes::to_float(number(2.5)), 2.5);
    EXPECT_FALSE(SolvanePyTypes::to_float(text("3")).has_value());
    EXPECT_FALSE(SolvanePyTypes::to_float(duration(3, 0)).has_value());
    EXPECT_FALSE(SolvanePyTypes::to_float(date_time({2024, 1, 1, 0, 0, 0, 0})).has_value());
    EXPECT_FALSE(SolvanePyTypes::to_float(reference("a", 3)).has_value());
}

// After the copy is made, the original's name is changed; the copy still matching the old
// reference shows that the copy holds its own string.
TEST(TypedValueCopy, OwnsItsText) {
    TypedValue original = reference("name", 1);
    const TypedValue copy = original;
    // `payload` is a public variant, so the original can be changed in place through `std::get`.
    std::get<ExternalObject>(original.payload).name = "changed";
    EXPECT_EQ(copy, reference("name", 1));
}

// A blank, non-ASCII letters and the empty string all come back unchanged.
TEST(VariableNames, ResolveToThemselves) {
    for (const char* name : {"price", "with blank", "ünï", ""}) {
        EXPECT_EQ(SolvanePyTypes::resolve_variable_name(name), name);
    }
}

class BareDateTimeFields : public ::testing::TestWithParam<BareDateTime::Fields> {};

// Builds a date-time from the fields and reads them back, so any lossy step between the two shows
// up field by field.
TEST_P(BareDateTimeFields, ComeBackAsGiven) {
    const BareDateTime::Fields given = GetParam();
    const BareDateTime::Fields back = BareDateTime(given).fields();
    EXPECT_EQ(back.year, given.year);
    EXPECT_EQ(back.month, given.month);
    EXPECT_EQ(back.day, given.day);
    EXPECT_EQ(back.hour, given.hour);
    EXPECT_EQ(back.minute, given.minute);
    EXPECT_EQ(back.second, given.second);
    EXPECT_EQ(back.microsecond, given.microsecond);
}

// The earliest and latest supported instants, and a leap day with every field nonzero.
INSTANTIATE_TEST_SUITE_P(Limits, BareDateTimeFields,
                         ::testing::Values(BareDateTime::Fields{1, 1, 1, 0, 0, 0, 0},
                                           BareDateTime::Fields{9999, 12, 31, 23, 59, 59, 999999},
                                           BareDateTime::Fields{2024, 2, 29, 12, 30, 45, 123456}));

// A default-constructed date-time reads as midnight on the first of January 1970 and compares
// equal to one built from those fields.
TEST(BareDateTimeDefault, IsTheStartOf1970) {
    const BareDateTime::Fields fields = BareDateTime().fields();
    EXPECT_EQ(fields.year, 1970);
    EXPECT_EQ(fields.month, 1);
    EXPECT_EQ(fields.day, 1);
    EXPECT_EQ(BareDateTime(), BareDateTime({1970, 1, 1, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace solvane::ext
