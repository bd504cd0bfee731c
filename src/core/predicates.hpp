#pragma once
// The tests that choose a branch (`Predicate`) and a matrix row (`MatrixCondition`).
// Every range is half-open: the lower bound is included, the upper one excluded.

#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/demand.hpp"
#include "core/types.hpp"

namespace solvane {

namespace detail {

// lower <= x by the type's order; false when the order declines to answer (a NaN float).
template <class T>
bool at_least(const T& x, const T& lower) {
    return std::is_lteq(std::partial_ordering(lower <=> x));
}

// x < upper by the type's order; false when the order declines to answer.
template <class T>
bool below(const T& x, const T& upper) {
    return std::is_lt(std::partial_ordering(x <=> upper));
}

// The upper bound is tested only when the lower one holds.
template <class T>
bool in_range(const T& x, const T& lower, const T& upper) {
    return at_least(x, lower) && below(x, upper);
}

// An absent bound leaves its side open.
template <class T>
bool in_range(const T& x, const std::optional<T>& lower, const std::optional<T>& upper) {
    return (!lower || at_least(x, *lower)) && (!upper || below(x, *upper));
}

// The attribute is present and lies in [lower, upper), bounds optional or not.
template <class Value, class Bound>
bool present_in_range(const Value* attribute, const Bound& lower, const Bound& upper) {
    return attribute != nullptr && in_range<Value>(*attribute, lower, upper);
}

// The attribute is present and equals `expected` (the demand's value on the left).
template <class Value>
bool present_and_equal(const Value* attribute, const Value& expected) {
    return attribute != nullptr && *attribute == expected;
}

}  // namespace detail

// The condition of one branch of a branching procedure.
template <SolvaneTypes F>
struct Predicate {
    using Date = typename F::Date;
    using Value = typename F::Value;

    // The demand's date lies in [lower, upper).
    struct Validity {
        std::optional<Date> lower, upper;
    };
    // The demand's start date lies in [lower, upper).
    struct Execution {
        std::optional<Date> lower, upper;
    };
    // The demand's quantity lies in [lower, upper), IEEE comparisons.
    struct Quantity {
        std::optional<double> lower, upper;
    };
    // The attribute is present and lies in [lower, upper).
    struct AttributeInRange {
        std::string name;
        std::optional<Value> lower, upper;
    };
    // The attribute is present and equals `expected`.
    struct MatchesAttributes {
        std::string name;
        Value expected;
    };
    // Always.
    struct Otherwise {};

    std::variant<Validity, Execution, Quantity, AttributeInRange, MatchesAttributes, Otherwise> test;

    static Predicate validity(std::optional<Date> lower, std::optional<Date> upper) {
        return {Validity{std::move(lower), std::move(upper)}};
    }
    static Predicate execution(std::optional<Date> lower, std::optional<Date> upper) {
        return {Execution{std::move(lower), std::move(upper)}};
    }
    static Predicate quantity(std::optional<double> lower, std::optional<double> upper) {
        return {Quantity{lower, upper}};
    }
    static Predicate attribute_in_range(std::string name, std::optional<Value> lower, std::optional<Value> upper) {
        return {AttributeInRange{std::move(name), std::move(lower), std::move(upper)}};
    }
    static Predicate matches_attributes(std::string name, Value expected) {
        return {MatchesAttributes{std::move(name), std::move(expected)}};
    }
    static Predicate otherwise() { return {Otherwise{}}; }

    // Whether the predicate holds for `demand`. Reads only what the test needs,
    // and nothing when a range has no bound at all.
    template <PriceDemand<F> D>
    bool execute_predicate(const D& demand) const {
        return std::visit([&demand](const auto& test) { return holds(test, demand); }, test);
    }

private:
    template <class D>
    static bool holds(const Validity& test, const D& demand) {
        return (!test.lower && !test.upper) || detail::in_range<Date>(demand.date(), test.lower, test.upper);
    }
    template <class D>
    static bool holds(const Execution& test, const D& demand) {
        return (!test.lower && !test.upper) ||
               detail::in_range<Date>(demand.start_date(), test.lower, test.upper);
    }
    template <class D>
    static bool holds(const Quantity& test, const D& demand) {
        return (!test.lower && !test.upper) ||
               detail::in_range<double>(demand.quantity(), test.lower, test.upper);
    }
    template <class D>
    static bool holds(const AttributeInRange& test, const D& demand) {
        return detail::present_in_range<Value>(demand.attr(test.name), test.lower, test.upper);
    }
    template <class D>
    static bool holds(const MatchesAttributes& test, const D& demand) {
        return detail::present_and_equal<Value>(demand.attr(test.name), test.expected);
    }
    template <class D>
    static bool holds(const Otherwise&, const D&) {
        return true;
    }
};

// One condition of a matrix row; unlike a predicate's, its bounds are always present.
template <SolvaneTypes F>
struct MatrixCondition {
    using Date = typename F::Date;
    using Value = typename F::Value;

    // The demand's date lies in [start, end).
    struct DemandDateInRange {
        Date start, end;
    };
    struct DemandDateIs {
        Date date;
    };
    // The demand's start date lies in [start, end).
    struct ExecutionDateInRange {
        Date start, end;
    };
    struct ExecutionDateIs {
        Date date;
    };
    // The demand's quantity lies in [min, max), IEEE comparisons.
    struct QuantityInRange {
        double min, max;
    };
    // The demand's quantity lies strictly within `tolerance` of `quantity`.
    struct QuantityIs {
        double quantity;
    };
    struct AttributeInRange {
        std::string name;
        Value lower, upper;
    };
    struct AttributeIs {
        std::string name;
        Value expected;
    };

    // How close a quantity must be to count as equal: prices are keyed on
    // quantities that went through decimal arithmetic elsewhere.
    static constexpr double tolerance = 1e-9;

    std::variant<DemandDateInRange, DemandDateIs, ExecutionDateInRange, ExecutionDateIs, QuantityInRange,
                 QuantityIs, AttributeInRange, AttributeIs>
        test;

    // Whether the condition holds for `demand`; reads only what the test needs.
    template <PriceDemand<F> D>
    bool matches(const D& demand) const {
        return matches(demand, [&demand](std::string_view name) { return demand.attr(name); });
    }

    // As `matches`, but reads an attribute through `attribute_of(name)`, which
    // must give what `demand.attr(name)` gives. A matrix uses it to ask the
    // demand for each attribute once for all its rows.
    template <PriceDemand<F> D, class AttributeOf>
    bool matches(const D& demand, AttributeOf&& attribute_of) const {
        return std::visit([&](const auto& test) { return holds(test, demand, attribute_of); }, test);
    }

private:
    template <class D, class AttributeOf>
    static bool holds(const DemandDateInRange& test, const D& demand, AttributeOf&) {
        return detail::in_range<Date>(demand.date(), test.start, test.end);
    }
    template <class D, class AttributeOf>
    static bool holds(const DemandDateIs& test, const D& demand, AttributeOf&) {
        return test.date == demand.date();
    }
    template <class D, class AttributeOf>
    static bool holds(const ExecutionDateInRange& test, const D& demand, AttributeOf&) {
        return detail::in_range<Date>(demand.start_date(), test.start, test.end);
    }
    template <class D, class AttributeOf>
    static bool holds(const ExecutionDateIs& test, const D& demand, AttributeOf&) {
        return test.date == demand.start_date();
    }
    template <class D, class AttributeOf>
    static bool holds(const QuantityInRange& test, const D& demand, AttributeOf&) {
        return detail::in_range<double>(demand.quantity(), test.min, test.max);
    }
    template <class D, class AttributeOf>
    static bool holds(const QuantityIs& test, const D& demand, AttributeOf&) {
        // A NaN difference (a NaN quantity, or equal infinities) is never within tolerance.
        return std::abs(test.quantity - demand.quantity()) < tolerance;
    }
    template <class D, class AttributeOf>
    static bool holds(const AttributeInRange& test, const D&, AttributeOf& attribute_of) {
        return detail::present_in_range<Value>(attribute_of(test.name), test.lower, test.upper);
    }
    template <class D, class AttributeOf>
    static bool holds(const AttributeIs& test, const D&, AttributeOf& attribute_of) {
        return detail::present_and_equal<Value>(attribute_of(test.name), test.expected);
    }
};

}  // namespace solvane
