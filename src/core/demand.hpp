#pragma once
// What the engine asks of a demand. Every operation is a read, possibly from
// several threads at once.

#include <concepts>
#include <string>
#include <string_view>
#include <utility>

#include "core/types.hpp"

namespace solvane {

// A demand `D` priced with the family `F` provides:
// - `date()` and `start_date()`: its two dates;
// - `quantity()`: its quantity, any float;
// - `attr(name)`: a pointer to the value of the attribute `name`, null when the
//   demand has none, so that no value has to be copied to be tested. The
//   pointer must stay valid, and the value unchanged, until the run ends: a
//   matrix asks for each attribute once and tests all its rows against it,
//   while asking for others in between.
template <class D, class F>
concept PriceDemand = SolvaneTypes<F> && requires(const D& demand, std::string_view name) {
    { demand.date() } -> std::convertible_to<const typename F::Date&>;
    { demand.quantity() } -> std::convertible_to<double>;
    { demand.start_date() } -> std::convertible_to<const typename F::Date&>;
    { demand.attr(name) } -> std::convertible_to<const typename F::Value*>;
};

// A demand that can give a copy of itself with one attribute set: added when
// absent, overwritten when present. The engine never calls it; the host offers it.
template <class D, class F>
concept ReplaceablePriceDemand =
    PriceDemand<D, F> && requires(const D& demand, std::string attr, typename F::Value value) {
        { demand.replace_attr(std::move(attr), std::move(value)) } -> std::same_as<D>;
    };

}  // namespace solvane
