#pragma once
// An index of a matrix's rows, or of a branch list's branches, by the value
// that one attribute, the key, must equal. Pricing looks the demand's key up
// once and visits, in list order, only the positions that can match: those
// whose key test expects a value of the demand value's hash, merged with those
// that have no key test or expect a value without a hash. Every visited
// position is still tested in full, so the index only ever skips positions
// that cannot match, and the first match is the one a scan would find.
//
// The index knows values only by their hashes (see `IndexHashing`), so it is
// the same for every type family.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace solvane {

// What a position of the list (a row, a branch) expects of the key, from its
// equality tests on the key, in any order.
class KeyExpectation {
public:
    // Adds a test that the key equals a value of hash `hash`, or of no hash.
    void expect(std::optional<std::size_t> hash) noexcept;

    // Whether some test asks for a value with a hash: a demand whose key has
    // another hash, or no key at all, cannot match the position.
    bool keyed() const noexcept { return kind_ == Kind::Hashed || kind_ == Kind::Contradictory; }
    // The hash every value the position accepts has, when the position accepts some.
    std::optional<std::size_t> hash() const noexcept {
        return kind_ == Kind::Hashed ? std::optional<std::size_t>(hash_) : std::nullopt;
    }

private:
    enum class Kind : std::uint8_t {
        Free,           // no test on the key
        Wildcard,       // only tests of values without a hash
        Hashed,         // tests of values of the one hash `hash_` (and maybe of none)
        Contradictory,  // tests of values of two hashes: no value with a hash passes both
    };
    Kind kind_ = Kind::Free;
    std::size_t hash_ = 0;
};

// The demand's value of the key, as the index sees it.
struct KeyProbe {
    enum class Kind : std::uint8_t {
        Absent,      // every key test fails
        Unhashable,  // the value may equal values of any hash: nothing can be skipped
        Hashed,
    };
    Kind kind;
    std::size_t hash = 0;

    static KeyProbe absent() noexcept { return {Kind::Absent}; }
    static KeyProbe unhashable() noexcept { return {Kind::Unhashable}; }
    static KeyProbe hashed(std::size_t hash) noexcept { return {Kind::Hashed, hash}; }
};

class KeyIndex {
public:
    // A run of positions in `keyed()`, from offset `first` to `end`.
    struct Run {
        std::uint32_t first, end;
    };

    // An index of the positions 0 to `expectations.size()` - 1 with what each
    // expects of the key. None when no position expects a value with a hash,
    // since such an index would skip nothing, or when there are more positions
    // than a `std::uint32_t` numbers.
    static std::optional<KeyIndex> build(std::span<const KeyExpectation> expectations);

    // The positions that every demand visits, ascending.
    std::span<const std::uint32_t> always() const noexcept { return always_; }
    // The positions that test the key against values with a hash, in runs
    // of one hash each, ascending within a run.
    std::span<const std::uint32_t> keyed() const noexcept { return keyed_; }
    // The run of the positions that test the key against values of hash `hash`.
    Run run(std::size_t hash) const noexcept;
    // The first position that not every demand visits.
    std::uint32_t first_keyed() const noexcept { return first_keyed_; }

    // The memory the index holds beyond its own object.
    std::size_t heap_bytes() const noexcept;

private:
    // A hash's run; `count` 0 marks an empty slot.
    struct Bucket {
        std::size_t hash;
        std::uint32_t first;
        std::uint32_t count;
    };

    std::size_t slot_of(std::size_t hash) const noexcept;

    std::vector<std::uint32_t> always_;
    std::vector<std::uint32_t> keyed_;
    // Open addressing with linear probing, a power of two long, less than half full.
    std::vector<Bucket> buckets_;
    std::uint32_t first_keyed_ = 0;
};

// Where a walk over the positions of a list to test for one demand stands.
// The walk goes in ascending order: over all of them without an index,
// otherwise over those the index leaves once the demand's key is known. The
// key is read only when the walk reaches the first position that needs it, so
// a list whose first positions match reads no key. A walk is a small plain
// value that does not hold the list: a backtracking branch procedure keeps
// its walk while a branch runs and takes it up again if the branch backtracks.
class CandidateWalk {
public:
    // A walk over a list indexed by `index`, or not indexed.
    explicit CandidateWalk(const std::optional<KeyIndex>& index) noexcept
        : mode_(index ? Mode::Pending : Mode::Counting) {}

    // The next position of the walk over a list of `count` positions indexed
    // by `index` (those the walk was made for), or none when the walk is over.
    // `probe()` gives the demand's `KeyProbe`; it is called at most once per walk.
    template <class Probe>
    std::optional<std::size_t> next(const std::optional<KeyIndex>& index, std::size_t count, Probe&& probe) {
        if (mode_ == Mode::Pending) {
            const std::span<const std::uint32_t> always = index->always();
            if (always_ < always.size() && always[always_] < index->first_keyed()) return always[always_++];
            look_up(*index, probe());
        }
        if (mode_ == Mode::Counting) {
            if (next_ == count) return std::nullopt;
            return next_++;
        }
        return next_merged(*index);
    }

private:
    enum class Mode : std::uint8_t {
        Counting,  // every position from `next_` on
        Pending,   // the `always` positions before the first keyed one, the key not looked up yet
        Merging,   // the `always` positions from `always_` on merged with the keyed ones in [`keyed_`, `keyed_end_`)
    };

    void look_up(const KeyIndex& index, KeyProbe probe) noexcept;

    std::optional<std::size_t> next_merged(const KeyIndex& index) noexcept {
        const std::span<const std::uint32_t> always = index.always();
        const bool always_left = always_ < always.size();
        if (keyed_ == keyed_end_) {
            if (!always_left) return std::nullopt;
            return always[always_++];
        }
        const std::uint32_t keyed = index.keyed()[keyed_];
        if (always_left && always[always_] < keyed) return always[always_++];
        ++keyed_;
        return keyed;
    }

    std::size_t next_ = 0;
    // Offsets into the index's `always()` and `keyed()`.
    std::uint32_t always_ = 0, keyed_ = 0, keyed_end_ = 0;
    Mode mode_;
};

}  // namespace solvane
