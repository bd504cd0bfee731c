#include "ext/attributes.hpp"

#include <algorithm>

namespace solvane::ext {
namespace {

bool name_below(const AttributeTable::Entry& entry, std::string_view name) noexcept {
    return std::string_view(entry.first) < name;
}

}  // namespace

AttributeTable::AttributeTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& left, const Entry& right) { return left.first < right.first; });
}

const TypedValue* AttributeTable::find(std::string_view name) const noexcept {
    if (entries_.size() <= scanned_size) {
        for (const Entry& entry : entries_) {
            if (entry.first == name) return &entry.second;
        }
        return nullptr;
    }
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), name, name_below);
    return found != entries_.end() && found->first == name ? &found->second : nullptr;
}

void AttributeTable::set(std::string name, TypedValue value) {
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), std::string_view(name), name_below);
    if (found != entries_.end() && found->first == name) {
        found->second = std::move(value);
    } else {
        entries_.emplace(found, std::move(name), std::move(value));
    }
}

}  // namespace solvane::ext
