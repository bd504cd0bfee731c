#include "ext/attributes.hpp"

#include <algorithm>

namespace solvane::ext {
namespace {

bool name_below(const AttributeTable::Entry& entry, std::string_view name) noexcept {
    return std::string_view(entry.first) < name;
}

}  // namespace

AttributeTable::AttributeTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& left, const Entry& right) { return left.first < right.first; });
    // Entries of the same name are now adjacent, in their given order; going
    // backwards keeps the last of each run and moves the kept ones to the end.
    const auto kept = std::unique(entries_.rbegin(), entries_.rend(),
                                  [](const Entry& left, const Entry& right) { return left.first == right.first; });
    entries_.erase(entries_.begin(), kept.base());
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
