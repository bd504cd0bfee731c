#pragma once
// The attributes of a demand: few, read by name on every evaluation.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ext/types.hpp"

namespace solvane::ext {

// Attribute name to value, in one contiguous array. A demand has a handful of
// attributes: up to `scanned_size` of them stay in the order given and are
// found by a short scan of adjacent entries, which beats hashing the name on
// every lookup and spares sorting them when a demand is built. Larger tables
// are kept sorted by name and searched by halves.
class AttributeTable {
  public:
    using Entry = std::pair<std::string, TypedValue>;

    AttributeTable() = default;
    // Of entries with the same name, the later one is kept, as if each were
    // stored in turn (a dict can hold two keys of the same text when one is a
    // str subclass with an equality of its own).
    explicit AttributeTable(std::vector<Entry> entries);

    // The value stored under exactly `name` (byte for byte), or null.
    const TypedValue* find(std::string_view name) const noexcept;

    // Stores `value` under `name`, overwriting the value of that name if any.
    void set(std::string name, TypedValue value);

  private:
    static constexpr std::size_t scanned_size = 8;

    std::vector<Entry> entries_;
};

}  // namespace solvane::ext
