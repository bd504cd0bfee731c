#pragma once
// The values that demands carry and that programs compare them with: naive
// date-times, durations, external references and the attribute values made of
// them. Plain C++ data holding no Python object, so the engine may copy,
// compare and read them on any thread.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/totalize.hpp"

namespace solvane::ext {

// A wall-clock reading in the proleptic Gregorian calendar, to the
// microsecond, without time zone or fold.
class BareDateTime {
  public:
    struct Fields {
        int year, month, day, hour, minute, second, microsecond;
    };

    // 1970-01-01 00:00:00.
    constexpr BareDateTime() noexcept : BareDateTime(Fields{1970, 1, 1, 0, 0, 0, 0}) {}
    // The fields must lie in the ranges a Python datetime gives them (year 1 to 9999).
    constexpr explicit BareDateTime(const Fields& fields) noexcept : key_(pack(fields)) {}

    constexpr Fields fields() const noexcept {
        std::int64_t rest = key_;
        const auto take = [&rest](std::int64_t radix) {
            const auto digit = static_cast<int>(rest % radix);
            rest /= radix;
            return digit;
        };
        Fields fields{};
        fields.microsecond = take(microsecond_radix);
        fields.second = take(64);
        fields.minute = take(64);
        fields.hour = take(32);
        fields.day = take(32);
        fields.month = take(16);
        fields.year = static_cast<int>(rest);
        return fields;
    }

    constexpr std::int64_t key() const noexcept { return key_; }

    // Chronological: one integer comparison.
    friend constexpr auto operator<=>(const BareDateTime&, const BareDateTime&) noexcept = default;

  private:
    static constexpr std::int64_t microsecond_radix = std::int64_t{1} << 20;

    // Mixed-radix digits, the year most significant, so that the order of keys
    // is the chronological order of the fields.
    static constexpr std::int64_t pack(const Fields& f) noexcept {
        std::int64_t key = f.year;
        key = key * 16 + f.month;
        key = key * 32 + f.day;
        key = key * 32 + f.hour;
        key = key * 64 + f.minute;
        key = key * 64 + f.second;
        return key * microsecond_radix + f.microsecond;
    }

    std::int64_t key_;
};

// A signed duration: whole seconds and nanoseconds of the same sign (when
// both are non-zero), so that comparing the two in turn orders by length.
struct BareTimeDelta {
    std::int64_t seconds = 0;
    std::int32_t nanoseconds = 0;

    friend constexpr auto operator<=>(const BareTimeDelta&, const BareTimeDelta&) noexcept = default;
};

// A reference to an object of another application's namespace: a namespace
// or model name and an identifier within it. Ordered by name (by UTF-8 bytes,
// which is code point order), then by identifier.
struct ExternalObject {
    std::string name;
    std::uint64_t id = 0;

    friend auto operator<=>(const ExternalObject&, const ExternalObject&) = default;
};

// An attribute value. Values of different variants are never equal and order
// by the variant's position; within a variant they compare by payload, numbers
// as totalized floats (a NaN equals everything).
struct TypedValue {
    using Number = Totalized<double>;
    using Str = std::string;
    using Duration = BareTimeDelta;
    using DateTime = BareDateTime;
    using Reference = ExternalObject;

    std::variant<Number, Str, Duration, DateTime, Reference> payload;

    friend std::weak_ordering operator<=>(const TypedValue& left, const TypedValue& right) {
        return left.payload <=> right.payload;
    }
    friend bool operator==(const TypedValue& left, const TypedValue& right) {
        return left.payload == right.payload;
    }
};

// The engine's type family for programs built from Python.
struct SolvanePyTypes {
    using Date = BareDateTime;
    using Value = TypedValue;

    static std::optional<double> to_float(const TypedValue& value) {
        if (const auto* number = std::get_if<TypedValue::Number>(&value.payload)) return number->into();
        return std::nullopt;
    }

    // Formulas look variables up under exactly the name written in them.
    static std::string resolve_variable_name(std::string_view name) { return std::string(name); }

    // A hash that agrees with equality, for looking rows up by value; none for
    // a NaN number, which equals numbers of every hash.
    static std::optional<std::size_t> index_hash(const TypedValue& value);
};

}  // namespace solvane::ext
