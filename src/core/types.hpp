#pragma once
// The type family the engine is written against. The host names its date type
// and its attribute value type, says how a value becomes a number and how a
// formula's variable name becomes the key of that variable. The engine only
// ever names a family as a template argument: a family has no state.

#include <compare>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace solvane {

// What the engine needs of dates and values: copies, equality, and an order
// that may decline to answer (then neither "below" nor "at most" holds).
template <class T>
concept ComparableData = std::copyable<T> && std::equality_comparable<T> &&
                         requires(const T& left, const T& right) {
                             { left <=> right } -> std::convertible_to<std::partial_ordering>;
                         };

// A family `F` provides:
// - `F::Date`: the date type of demands, predicates and matrix conditions;
// - `F::Value`: the type of attribute values;
// - `F::to_float(value)`: the value as a number, or none when it is no number;
// - `F::resolve_variable_name(name)`: the key under which a formula's variable
//   is looked up. It must be a pure function of the name: the engine applies
//   it once, when the procedure holding the formula is added to a table.
// Dates, values and both functions must be safe to use from several threads at once.
template <class F>
concept SolvaneTypes = ComparableData<typename F::Date> && ComparableData<typename F::Value> &&
                       requires(const typename F::Value& value, std::string_view name) {
                           { F::to_float(value) } -> std::same_as<std::optional<double>>;
                           { F::resolve_variable_name(name) } -> std::convertible_to<std::string>;
                       };

}  // namespace solvane
