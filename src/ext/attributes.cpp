#include "ext/attributes.hpp"

#include <algorithm>
#include <iterator>

namespace solvane::ext {
namespace {

bool name_below(const AttributeTable::Entry& entry, std::string_view name) noexcept {
    return std::string_view(entry.first) < name;
}

bool same_name(const AttributeTable::Entry& left, const AttributeTable::Entry& right) noexcept {
    return left.first == right.first;
}

// Sorts by name, keeping entries of the same name in their given order.
void sort_by_name(std::vector<AttributeTable::Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AttributeTable::Entry& left, const AttributeTable::Entry& right) {
                         return left.first < right.first;
                     });
}

}  // namespace

AttributeTable::AttributeTable(std::vector<Entry> entries) : entries_(std::move(entries)) {
    if (entries_.size() <= scanned_size) {
        // Few enough to compare every pair: keep an entry only if no later one names it again.
        auto kept = entries_.begin();
        for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
            const auto names_it = [&](const Entry& later) { return same_name(later, *entry); };
            if (std::any_of(std::next(entry), entries_.end(), names_it)) continue;
            if (kept != entry) *kept = std::move(*entry);
            ++kept;
        }
        entries_.erase(kept, entries_.end());
        return;
    }
    sort_by_name(entries_);
    // Entries of the same name are now adjacent, in their given order; going
    // backwards keeps the last of each run and moves the kept ones to the end.
    const auto kept = std::unique(entries_.rbegin(), entries_.rend(), same_name);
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
    if (entries_.size() <= scanned_size) {
        for (Entry& entry : entries_) {
            if (entry.first == name) {
                entry.second = std::move(value);
                return;
            }
        }
        entries_.emplace_back(std::move(name), std::move(value));
        // Grown past scanning: from now on searched by halves.
        if (entries_.size() > scanned_size) sort_by_name(entries_);
        return;
    }
    const auto found = std::lower_bound(entries_.begin(), entries_.end(), std::string_view(name), name_below);
    if (found != entries_.end() && found->first == name) {
        found->second = std::move(value);
    } else {
        entries_.emplace(found, std::move(name), std::move(value));
    }
}

}  // namespace solvane::ext
