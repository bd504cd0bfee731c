/*
 * Turns a formula parse error into one line of text. Describe, applied through std::visit, writes
 * each error form's name and then its fields. Tokens and expected names pass through
 * append_quoted, which decodes UTF-8 and escapes quotes, backslashes, newline, return, tab,
 * undecodable bytes and any character that printable rejects.
 */
#include "core/formulae/parse_error_text.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/utf8.hpp"

namespace solvane::formulae {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Characters shown as escapes: controls, every space but the blank, line
// and paragraph separators, invisible format characters (bidirectional
// controls among them, which could reorder the message on screen), private
// use and noncharacters.
constexpr std::array<Range, 28> unprintable = {{
    {0x0000, 0x001F}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C},
    {0x06DD, 0x06DD}, {0x070F, 0x070F}, {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x1680, 0x1680},
    {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x2064}, {0x2066, 0x206F},
    {0x3000, 0x3000}, {0xE000, 0xF8FF}, {0xFDD0, 0xFDEF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
}};

bool printable(char32_t c) {
    // Noncharacters end every plane in U+xFFFE and U+xFFFF.
    if ((c & 0xFFFE) == 0xFFFE) return false;
    return std::none_of(unprintable.begin(), unprintable.end(),
                        [c](const Range& range) { return c >= range.first && c <= range.last; });
}

void append_hex(std::string& out, std::uint32_t value, std::size_t min_digits) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string hex;
    // Digits are prepended from the lowest nibble up, and the loop runs on while fewer than
    // min_digits exist: 0x7 with 2 gives "07", and 0 with 1 gives "0" rather than nothing.
    for (; value != 0 || hex.size() < min_digits; value >>= 4) hex.insert(hex.begin(), digits[value & 0xF]);
    out += hex;
}

void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    while (!text.empty()) {
        const std::optional<CodePoint> c = decode_utf8(text);
        if (!c) {
            // Not UTF-8: show the raw byte.
            out += "\\x";
            // The cast stops bytes from 0x80 up from turning negative, so a byte 0xE9 prints as
            // "\xE9".
            append_hex(out, static_cast<unsigned char>(text.front()), 2);
            text.remove_prefix(1);
            continue;
        }
        switch (c->value) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (printable(c->value)) {
                // A printable character keeps its original bytes, copied rather than re-encoded.
                out.append(text.substr(0, c->length));
            } else {
                out += "\\u{";
                append_hex(out, c->value, 1);
                out += '}';
            }
        }
        // Advancing by the decoded length consumes a whole multi-byte character at once.
        text.remove_prefix(c->length);
    }
    out += '"';
}

void append_token(std::string& out, const Token& token) {
    // The kind is printed as its numeric enum value.
    out += "token: (" + std::to_string(token.start) + ", " + std::to_string(static_cast<unsigned>(token.kind)) + ", ";
    append_quoted(out, token.text);
    out += ", " + std::to_string(token.end) + ")";
}

void append_expected(std::string& out, const std::vector<std::string_view>& expected) {
    out += "expected: [";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i > 0) out += ", ";
        append_quoted(out, expected[i]);
    }
    out += ']';
}

struct Describe {
    std::string operator()(const UnmatchedInput& error) const {
        return "UnmatchedInput { location: " + std::to_string(error.location) + " }";
    }

    std::string operator()(const UnexpectedEnd& error) const {
        std::string out = "UnexpectedEnd { location: " + std::to_string(error.location) + ", ";
        append_expected(out, error.expected);
        return out + " }";
    }

    std::string operator()(const UnexpectedToken& error) const {
        std::string out = "UnexpectedToken { ";
        append_token(out, error.token);
        out += ", ";
        append_expected(out, error.expected);
        return out + " }";
    }

    std::string operator()(const ReferenceOutOfRange& error) const {
        std::string out = "ReferenceOutOfRange { ";
        append_token(out, error.token);
        // The reported bound is the largest std::size_t, the type the reference number is parsed
        // into.
        return out + ", largest: " + std::to_string(std::numeric_limits<std::size_t>::max()) + " }";
    }
};

}  // namespace

std::string parse_error_text(const FormulaParseError& error) { return std::visit(Describe{}, error); }

}  // namespace solvane::formulae
