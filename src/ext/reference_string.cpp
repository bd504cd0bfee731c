#include "ext/reference_string.hpp"

#include <limits>

#include "core/utf8.hpp"
#include "ext/unicode_classes.hpp"

// The reference pattern is "(?P<name>[\w\._\-\d]+)\s*,\s*(?P<id>\d+)", found
// leftmost with greedy repetition. A backtracking engine finds the same match
// as the single forward scan below, because of how the classes lie: no
// white-space character is a name character, the comma is neither, and no
// digit is white space (scripts/generate-unicode-classes.py checks the data).
//
// - Trying a start inside a run of name characters, the name part first runs
//   to the end of that run. Giving characters back cannot help: what follows
//   would then be a name character, which is neither white space nor the
//   comma. So a start succeeds exactly when its run's end is followed by
//   white space, a comma, white space and a digit, whatever the start.
// - Every start in a run therefore succeeds or fails together, and the
//   leftmost one, the first character of the run, gives the whole run as name.
// - Giving back white space leaves a white-space character where a comma or a
//   digit is needed, so the greedy white space is the only way through; and
//   nothing follows the id, so the greedy id keeps every digit.
//
// So the match is the first maximal run that passes the check after its end,
// and a run that fails is left behind entirely.

namespace solvane::ext {
namespace {

// Stands for a byte that does not begin well-formed UTF-8: one past the last
// code point, so it is in no class.
constexpr char32_t not_a_character = 0x110000;

CodePoint character_at(std::string_view text, std::size_t at) {
    if (const std::optional<CodePoint> c = decode_utf8(text.substr(at))) return *c;
    return {not_a_character, 1};
}

// "_" is connector punctuation, a word character already.
bool is_name_character(char32_t c) { return is_word_character(c) || c == U'.' || c == U'-'; }

// Where the run of characters of a class that starts at `at` ends.
template <class InClass>
std::size_t end_of_run(std::string_view text, std::size_t at, InClass in_class) {
    while (at < text.size()) {
        const CodePoint c = character_at(text, at);
        if (!in_class(c.value)) break;
        at += c.length;
    }
    return at;
}

// The run of decimal digits at `at` as a number: none when a digit is not
// ASCII or the number does not fit in 64 bits.
std::optional<std::uint64_t> read_id(std::string_view text, std::size_t at) {
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t id = 0;
    while (at < text.size()) {
        const CodePoint c = character_at(text, at);
        if (!is_decimal_digit(c.value)) break;
        if (c.value < U'0' || c.value > U'9') return std::nullopt;
        const std::uint64_t digit = c.value - U'0';
        if (id > (largest - digit) / 10) return std::nullopt;
        id = id * 10 + digit;
        at += c.length;
    }
    return id;
}

}  // namespace

std::optional<ReferenceParts> find_reference(std::string_view text) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);

    std::size_t at = 0;
    while (at < text.size()) {
        const CodePoint c = character_at(text, at);
        if (!is_name_character(c.value)) {
            at += c.length;
            continue;
        }
        const std::size_t name_end = end_of_run(text, at, is_name_character);
        std::size_t next = end_of_run(text, name_end, is_white_space);
        if (next < text.size() && text[next] == ',') {
            next = end_of_run(text, next + 1, is_white_space);
            if (next < text.size() && is_decimal_digit(character_at(text, next).value)) {
                const std::optional<std::uint64_t> id = read_id(text, next);
                if (!id) return std::nullopt;
                return ReferenceParts{text.substr(at, name_end - at), *id};
            }
        }
        // From the run's end to `next` there is only white space and the comma,
        // so the next run of name characters starts at `next` or later.
        at = next;
    }
    return std::nullopt;
}

}  // namespace solvane::ext
