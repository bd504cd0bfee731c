/*
 * Implements how a position's key tests fold into one expectation, how the index is built from
 * those expectations and looked up, and how a walk starts once the demand's key is known. `build`
 * counts the positions of each hash and gives each hash one contiguous run of `keyed_`, ascending
 * by position. It then stores the runs in an open-addressed table that `run` probes. `look_up`
 * turns the demand's probe into the bounds that `next_merged` then walks.
 */
#include "core/key_index.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <unordered_map>

namespace solvane {

void KeyExpectation::expect(std::optional<std::size_t> hash) noexcept {
    if (!hash) {
        if (kind_ == Kind::Free) kind_ = Kind::Wildcard;
        return;
    }
    switch (kind_) {
    case Kind::Free:
    case Kind::Wildcard:
        // A first hashed test wins over earlier hashless ones: expect(none) then expect(7) leaves
        // the position Hashed on 7.
        kind_ = Kind::Hashed;
        hash_ = *hash;
        return;
    case Kind::Hashed:
        // Example: expect(7) then expect(9) gives Contradictory. The position is keyed but has no
        // hash, so it lands in neither `always_` nor `keyed_`, and no indexed walk visits it.
        if (*hash != hash_) kind_ = Kind::Contradictory;
        return;
    case Kind::Contradictory: return;
    }
}

std::optional<KeyIndex> KeyIndex::build(std::span<const KeyExpectation> expectations) {
    if (expectations.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    const auto count = static_cast<std::uint32_t>(expectations.size());
    KeyIndex index;
    index.first_keyed_ = count;

    // The run of each hash, counted first, then handed out and filled in
    // ascending position order.
    std::unordered_map<std::size_t, Bucket> runs;
    std::uint32_t keyed_count = 0;
    for (std::uint32_t position = 0; position < count; ++position) {
        const KeyExpectation& expectation = expectations[position];
        if (!expectation.keyed()) {
            index.always_.push_back(position);
            continue;
        }
        // Contradictory positions count here too, so `first_keyed_` can sit before every position
        // in `keyed_`.
        index.first_keyed_ = std::min(index.first_keyed_, position);
        if (auto hash = expectation.hash()) {
            ++runs.try_emplace(*hash, Bucket{*hash, 0, 0}).first->second.count;
            ++keyed_count;
        }
    }
    if (index.first_keyed_ == count) return std::nullopt;

    // Prefix sums: runs of 3 and 2 get firsts 0 and 3, in the map's iteration order. Counts reset
    // so the second pass can fill them.
    std::uint32_t next_first = 0;
    for (auto& [hash, run] : runs) {
        run.first = next_first;
        next_first += run.count;
        run.count = 0;
    }
    index.keyed_.resize(keyed_count);
    for (std::uint32_t position = 0; position < count; ++position) {
        if (auto hash = expectations[position].hash()) {
            Bucket& run = runs.find(*hash)->second;
            // The second pass is in ascending position, so each run comes out ascending.
            index.keyed_[run.first + run.count++] = position;
        }
    }

    // With 3 runs, bit_ceil(7) gives 8 slots. More than twice the run count keeps a slot empty, so
    // every probe loop ends.
    index.buckets_.resize(std::bit_ceil(2 * runs.size() + 1), Bucket{0, 0, 0});
    for (const auto& [hash, run] : runs) {
        // Stored runs all have a nonzero count, so a filled slot never reads as empty.
        std::size_t slot = index.slot_of(hash);
        while (index.buckets_[slot].count != 0) slot = (slot + 1) & (index.buckets_.size() - 1);
        index.buckets_[slot] = run;
    }
    index.always_.shrink_to_fit();
    return index;
}

std::size_t KeyIndex::slot_of(std::size_t hash) const noexcept {
    // The family's hash may be weak in its low bits (an integer's own value,
    // say): spread every bit over the slot number.
    std::uint64_t mixed = static_cast<std::uint64_t>(hash) * 0x9E3779B97F4A7C15ull;
    mixed ^= mixed >> 29;
    return static_cast<std::size_t>(mixed) & (buckets_.size() - 1);
}

KeyIndex::Run KeyIndex::run(std::size_t hash) const noexcept {
    for (std::size_t slot = slot_of(hash);; slot = (slot + 1) & (buckets_.size() - 1)) {
        const Bucket& bucket = buckets_[slot];
        // An empty slot means no position expects this hash: the run is empty.
        if (bucket.count == 0) return {0, 0};
        if (bucket.hash == hash) return {bucket.first, bucket.first + bucket.count};
    }
}

// Capacity, not size, since that is what stays allocated.
std::size_t KeyIndex::heap_bytes() const noexcept {
    return always_.capacity() * sizeof(std::uint32_t) + keyed_.capacity() * sizeof(std::uint32_t) +
           buckets_.capacity() * sizeof(Bucket);
}

void CandidateWalk::look_up(const KeyIndex& index, KeyProbe probe) noexcept {
    switch (probe.kind) {
    // `keyed_` and `keyed_end_` stay equal, so only `always` positions remain.
    case KeyProbe::Kind::Absent: mode_ = Mode::Merging; return;
    case KeyProbe::Kind::Hashed: {
        const KeyIndex::Run run = index.run(probe.hash);
        keyed_ = run.first;
        keyed_end_ = run.end;
        mode_ = Mode::Merging;
        return;
    }
    case KeyProbe::Kind::Unhashable:
        // Every position before the first keyed one is an `always` one and
        // has been walked already; from there on, every position is a candidate.
        next_ = index.first_keyed();
        mode_ = Mode::Counting;
        return;
    }
}

}  // namespace solvane
