#pragma once
// The type family the engine is written against. The host names its date type
// and its attribute value type, says how a value becomes a number and how a
// formula's variable name becomes the key of that variable. The engine only
// ever names a family as a template argument: a family has no state.

#include <compare>
#include <concepts>
#include <cstddef>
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

// A family may also provide `F::index_hash(value)`, an
// `std::optional<std::size_t>`, which lets the engine index long matrices and
// branch lists by the value an attribute must equal instead of testing every
// row or branch:
// - two values that both have a hash and are equal (`a == b`) must have the
//   same hash; values of the same hash need not be equal, since every row or
//   branch the index leaves is still tested in full;
// - a value that may equal values of different hashes, such as a NaN number
//   under an equality where NaN equals every number, must have none. A row or
//   branch expecting such a value is visited for every demand, and a demand
//   carrying one is tested against every row or branch;
// - like the rest of the family, it must be pure and safe from several
//   threads at once.
// Families without it are never indexed.
template <class F>
concept IndexHashing = requires(const typename F::Value& value) {
    { F::index_hash(value) } -> std::same_as<std::optional<std::size_t>>;
};

// The family's index hash of `value`; none for a family that does not hash.
template <class F>
std::optional<std::size_t> index_hash(const typename F::Value& value) {
    if constexpr (IndexHashing<F>) {
        return F::index_hash(value);
    } else {
        return std::nullopt;
    }
}

}  // namespace solvane
