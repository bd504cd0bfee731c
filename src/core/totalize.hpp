#pragma once
// A float whose comparison always answers, so that numeric attribute values can
// be compared by a total order: numbers compare as usual, and a NaN compares
// equal to every value (which makes equality non-transitive where a NaN is
// involved: 1 == NaN and NaN == 2, yet 1 < 2).

#include <compare>

namespace solvane {

// The total order of two partially ordered values: incomparable counts as equal.
template <class T>
constexpr std::weak_ordering totalized_cmp(const T& left, const T& right) noexcept {
    const std::partial_ordering order = left <=> right;
    if (order == std::partial_ordering::less) return std::weak_ordering::less;
    if (order == std::partial_ordering::greater) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

template <class T>
constexpr bool totalized_eq(const T& left, const T& right) noexcept {
    return totalized_cmp(left, right) == std::weak_ordering::equivalent;
}

template <class T>
struct Totalized {
    T item;

    static constexpr Totalized from(T item) noexcept { return Totalized{item}; }
    constexpr T into() const noexcept { return item; }

    friend constexpr std::weak_ordering operator<=>(const Totalized& left, const Totalized& right) noexcept {
        return totalized_cmp(left.item, right.item);
    }
    friend constexpr bool operator==(const Totalized& left, const Totalized& right) noexcept {
        return totalized_eq(left.item, right.item);
    }
};

}  // namespace solvane
