/*
 * Gives each TypedValue a hash that agrees with its equality, for looking rows up by value. Hasher
 * hashes the payload of each variant, and index_hash then mixes in the variant's position. A NaN
 * number gets no hash at all.
 */
#include "ext/types.hpp"

#include <cmath>
#include <functional>

namespace solvane::ext {
namespace {

constexpr std::size_t mix(std::size_t seed, std::size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

struct Hasher {
    std::optional<std::size_t> operator()(const TypedValue::Number& number) const noexcept {
        const double item = number.into();
        // A totalized NaN equals every number, so no single hash could agree with equality.
        if (std::isnan(item)) return std::nullopt;
        // -0.0 equals 0.0, so both hash as 0.0.
        return std::hash<double>{}(item == 0.0 ? 0.0 : item);
    }
    std::optional<std::size_t> operator()(const TypedValue::Str& text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
    std::optional<std::size_t> operator()(const BareTimeDelta& duration) const noexcept {
        // Equality compares both fields, so both feed the hash.
        return mix(std::hash<std::int64_t>{}(duration.seconds), std::hash<std::int32_t>{}(duration.nanoseconds));
    }
    std::optional<std::size_t> operator()(const BareDateTime& date) const noexcept {
        // The key packs every field, so equal date-times share one key.
        return std::hash<std::int64_t>{}(date.key());
    }
    std::optional<std::size_t> operator()(const ExternalObject& reference) const noexcept {
        return mix(std::hash<std::string_view>{}(reference.name), std::hash<std::uint64_t>{}(reference.id));
    }
};

}  // namespace

std::optional<std::size_t> SolvanePyTypes::index_hash(const TypedValue& value) {
    const std::optional<std::size_t> hash = std::visit(Hasher{}, value.payload);
    // Passes the NaN case on to the caller, who must look it up some other way.
    if (!hash) return std::nullopt;
    // Values of different variants are never equal: keep their hashes apart.
    return mix(*hash, value.payload.index());
}

}  // namespace solvane::ext
