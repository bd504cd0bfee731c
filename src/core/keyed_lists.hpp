#pragma once
// Indexing a list of rows or branches by the value of one attribute: choosing
// the key when the list is compiled, and probing the demand's value of it
// when the list is priced.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/key_index.hpp"
#include "core/types.hpp"

namespace solvane {

// How many positions of a list must test the key for equality before it is
// indexed. Looking the key up costs about as much as testing two rows, and a
// scan of a list of one row per key tests half of it on average, so the index
// pays from about four rows (bench/keyed_price_lists.cpp, short_keyed_list);
// twice that leaves room for lists whose first rows match most demands.
inline constexpr std::size_t min_keyed_positions = 8;

struct ChosenKey {
    std::string name;
    KeyIndex index;
};

// The key of a list of `count` positions, and its index, when indexing pays.
// `each_test(position, test)` must call `test(name, expected)` for every test
// of the position that attribute `name` equals the value `expected`. The key
// is the attribute that the most positions test so; on a tie, the first one
// tested.
template <SolvaneTypes F, class EachTest>
std::optional<ChosenKey> choose_key(std::size_t count, EachTest&& each_test) {
    if (!IndexHashing<F> || count < min_keyed_positions) return std::nullopt;

    // Each attribute tested, in order of first test, with how many positions test it.
    struct Tally {
        std::string_view name;
        std::size_t positions;
        std::size_t last_position;
    };
    std::vector<Tally> tallies;
    std::unordered_map<std::string_view, std::size_t> tally_of;
    for (std::size_t position = 0; position < count; ++position) {
        each_test(position, [&](std::string_view name, const typename F::Value&) {
            auto [entry, added] = tally_of.try_emplace(name, tallies.size());
            if (added) {
                tallies.push_back({name, 1, position});
            } else if (Tally& tally = tallies[entry->second]; tally.last_position != position) {
                ++tally.positions;
                tally.last_position = position;
            }
        });
    }
    // The first of the most tested.
    const auto chosen = std::ranges::max_element(tallies, {}, &Tally::positions);
    if (chosen == tallies.end() || chosen->positions < min_keyed_positions) return std::nullopt;

    const std::string_view key = chosen->name;
    std::vector<KeyExpectation> expectations(count);
    for (std::size_t position = 0; position < count; ++position) {
        each_test(position, [&](std::string_view name, const typename F::Value& expected) {
            if (name == key) expectations[position].expect(index_hash<F>(expected));
        });
    }
    std::optional<KeyIndex> index = KeyIndex::build(expectations);
    if (!index) return std::nullopt;
    return ChosenKey{std::string(key), std::move(*index)};
}

// The demand's value of a key, `value` (null when absent), as an index sees it.
template <SolvaneTypes F>
KeyProbe key_probe(const typename F::Value* value) {
    if (value == nullptr) return KeyProbe::absent();
    if (auto hash = index_hash<F>(*value)) return KeyProbe::hashed(*hash);
    return KeyProbe::unhashable();
}

}  // namespace solvane
