// Feeds arbitrary bytes to find_reference and compares its single forward
// scan with a plain backtracking search of the reference pattern
// "(?P<name>[\w\._\-\d]+)\s*,\s*(?P<id>\d+)": every start, every name length
// from the longest down, every split of the white space around the comma,
// every id length from the longest down, and the first success wins, the
// way a backtracking regular-expression engine works. Both must agree, and a
// found name must be a non-empty piece of the input made of name characters.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.hpp"
#include "ext/reference_string.hpp"
#include "ext/unicode_classes.hpp"

namespace {

using solvane::ext::find_reference;
using solvane::ext::is_decimal_digit;
using solvane::ext::is_white_space;
using solvane::ext::is_word_character;
using solvane::ext::ReferenceParts;

// The backtracking search takes time of a high power of the length.
constexpr std::size_t longest_input = 128;

[[noreturn]] void fail(std::string_view what, std::string_view input) {
    std::fprintf(stderr, "%.*s, input of %zu bytes:", static_cast<int>(what.size()), what.data(), input.size());
    for (const char byte : input) std::fprintf(stderr, " %02X", static_cast<unsigned char>(byte));
    std::fprintf(stderr, "\n");
    std::abort();
}

struct Character {
    std::optional<char32_t> code_point;  // none for a byte that is not UTF-8
    std::size_t offset;                  // in bytes, into the text
};

// The characters of `text`, each followed by the offset of the text's end.
std::vector<Character> characters(std::string_view text) {
    std::vector<Character> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::optional<solvane::CodePoint> c = solvane::decode_utf8(text.substr(at));
        result.push_back({c ? std::optional(c->value) : std::nullopt, at});
        at += c ? c->length : 1;
    }
    result.push_back({std::nullopt, text.size()});
    return result;
}

bool is_name(const Character& c) {
    return c.code_point && (is_word_character(*c.code_point) || *c.code_point == U'.' || *c.code_point == U'_' ||
                            *c.code_point == U'-');
}
bool is_space(const Character& c) { return c.code_point && is_white_space(*c.code_point); }
bool is_digit(const Character& c) { return c.code_point && is_decimal_digit(*c.code_point); }
bool is_comma(const Character& c) { return c.code_point == U','; }

// Whether every character from `first` to before `last` is of a class.
template <class InClass>
bool all_of(const std::vector<Character>& text, std::size_t first, std::size_t last, InClass in_class) {
    for (std::size_t at = first; at < last; ++at) {
        if (!in_class(text[at])) return false;
    }
    return true;
}

// The id from its digits, by text comparison against the largest one rather
// than by arithmetic; none for a digit beyond ASCII or a number too large.
std::optional<std::uint64_t> id_from_digits(const std::vector<Character>& text, std::size_t first, std::size_t last) {
    std::string digits;
    for (std::size_t at = first; at < last; ++at) {
        if (*text[at].code_point > U'9') return std::nullopt;
        if (!digits.empty() || *text[at].code_point != U'0') digits += static_cast<char>(*text[at].code_point);
    }
    const std::string largest = "18446744073709551615";
    if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) return std::nullopt;
    return digits.empty() ? 0 : std::stoull(digits);
}

std::optional<ReferenceParts> backtracking_search(std::string_view text) {
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') text = text.substr(1, text.size() - 2);
    const std::vector<Character> chars = characters(text);
    const std::size_t count = chars.size() - 1;
    for (std::size_t start = 0; start < count; ++start) {
        for (std::size_t name_end = count; name_end > start; --name_end) {
            if (!all_of(chars, start, name_end, is_name)) continue;
            for (std::size_t comma = count; comma-- > name_end;) {
                if (!all_of(chars, name_end, comma, is_space) || !is_comma(chars[comma])) continue;
                for (std::size_t id_start = count; id_start > comma; --id_start) {
                    if (!all_of(chars, comma + 1, id_start, is_space)) continue;
                    for (std::size_t id_end = count; id_end > id_start; --id_end) {
                        if (!all_of(chars, id_start, id_end, is_digit)) continue;
                        const std::optional<std::uint64_t> id = id_from_digits(chars, id_start, id_end);
                        if (!id) return std::nullopt;
                        const std::size_t name_offset = chars[start].offset;
                        return ReferenceParts{text.substr(name_offset, chars[name_end].offset - name_offset), *id};
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > longest_input) return -1;  // keeps the corpus to inputs the search can afford
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<ReferenceParts> found = find_reference(input);
    const std::optional<ReferenceParts> expected = backtracking_search(input);

    if (found.has_value() != expected.has_value()) fail(found ? "found a reference where none is" : "missed", input);
    if (!found) return 0;
    if (found->name.data() != expected->name.data() || found->name.size() != expected->name.size()) {
        fail("another name", input);
    }
    if (found->id != expected->id) fail("another id", input);

    if (found->name.empty()) fail("empty name", input);
    const auto address = [](const char* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); };
    if (address(found->name.data()) < address(input.data()) ||
        address(found->name.data()) + found->name.size() > address(input.data()) + input.size()) {
        fail("name outside the input", input);
    }
    const std::vector<Character> name = characters(found->name);
    if (!all_of(name, 0, name.size() - 1, is_name)) fail("name holds a character of another class", input);
    return 0;
}
