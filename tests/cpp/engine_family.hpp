#pragma once
// A small type family and demand for exercising the engine without the Python
// layer: dates are day numbers, attribute values are numbers or texts (numbers
// ordering before texts, numbers comparing as totalized floats).

#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/demand.hpp"
#include "core/totalize.hpp"

namespace solvane::engine_test {

struct Day {
    std::int64_t number;
    friend auto operator<=>(const Day&, const Day&) = default;
};

using Value = std::variant<Totalized<double>, std::string>;

inline Value number(double item) { return Totalized<double>{item}; }
inline Value text(std::string item) { return item; }

struct Family {
    using Date = Day;
    using Value = engine_test::Value;

    static std::optional<double> to_float(const Value& value) {
        if (const auto* number = std::get_if<Totalized<double>>(&value)) return number->into();
        return std::nullopt;
    }
    static std::string resolve_variable_name(std::string_view name) { return std::string(name); }

    // Values of different kinds are never equal, so the kind goes into the
    // hash. Numbers compare as floats: -0.0 equals 0.0 and hashes alike, and
    // a NaN equals every number, so it has no hash.
    static std::optional<std::size_t> index_hash(const Value& value) {
        if (const auto* number = std::get_if<Totalized<double>>(&value)) {
            const double item = number->into();
            if (std::isnan(item)) return std::nullopt;
            return std::hash<double>{}(item == 0.0 ? 0.0 : item);
        }
        return std::hash<std::string>{}(std::get<std::string>(value)) ^ 0x5bd1e9955bd1e995ull;
    }
};

// The same values without the index hash, so that the engine tests every row
// and branch in turn: the way to compare an indexed table with a scanning one.
struct ScanningFamily {
    using Date = Day;
    using Value = engine_test::Value;

    static std::optional<double> to_float(const Value& value) { return Family::to_float(value); }
    static std::string resolve_variable_name(std::string_view name) { return Family::resolve_variable_name(name); }
};

struct Demand {
    Day on{0};
    double amount = 1.0;
    Day started{0};
    std::map<std::string, Value, std::less<>> attributes;

    Demand dated(std::int64_t day) && {
        on = Day{day};
        return std::move(*this);
    }
    Demand started_on(std::int64_t day) && {
        started = Day{day};
        return std::move(*this);
    }
    Demand of_quantity(double quantity) && {
        amount = quantity;
        return std::move(*this);
    }
    Demand with(std::string name, Value value) && {
        attributes.insert_or_assign(std::move(name), std::move(value));
        return std::move(*this);
    }

    Day date() const { return on; }
    double quantity() const { return amount; }
    Day start_date() const { return started; }
    const Value* attr(std::string_view name) const {
        const auto found = attributes.find(name);
        return found == attributes.end() ? nullptr : &found->second;
    }
    Demand replace_attr(std::string name, Value value) const {
        Demand copy = *this;
        copy.attributes.insert_or_assign(std::move(name), std::move(value));
        return copy;
    }
};

static_assert(ReplaceablePriceDemand<Demand, Family>);
static_assert(IndexHashing<Family> && !IndexHashing<ScanningFamily>);

}  // namespace solvane::engine_test
