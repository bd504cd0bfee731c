#include "core/formulae/tokens.hpp"

#include <array>

namespace solvane::formulae {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The whitespace code points beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 19> wide_whitespace = {
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
};

// The byte length of the whitespace character at the start of `text`, or 0.
std::size_t whitespace_length(std::string_view text) {
    const char first = text.front();
    if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
    if (static_cast<unsigned char>(first) < 0x80) return 0;  // other ASCII
    for (std::string_view space : wide_whitespace) {
        if (text.starts_with(space)) return space.size();
    }
    return 0;
}

// Where the run of ASCII digits starting at `from` ends.
std::size_t skip_digits(std::string_view text, std::size_t from) {
    while (from < text.size() && is_digit(text[from])) ++from;
    return from;
}

bool digit_at(std::string_view text, std::size_t at) { return at < text.size() && is_digit(text[at]); }

// Each scanner gets the text from the token's first character on and gives
// the token's length, or 0 when the pattern does not match.

std::size_t scan_quoted_name(std::string_view text) {
    // Any byte but the quote may stand inside; a quote byte never occurs
    // within a multi-byte UTF-8 character, so bytes stand for characters.
    const std::size_t closing = text.find(text.front(), 1);
    if (closing == std::string_view::npos || closing == 1) return 0;
    return closing + 1;
}

std::size_t scan_reference(std::string_view text) {
    if (text.size() < 2 || text[1] < '1' || text[1] > '9') return 0;
    return skip_digits(text, 2);
}

std::size_t scan_identifier(std::string_view text) {
    std::size_t end = 1;
    while (end < text.size() && (is_letter(text[end]) || is_digit(text[end]) || text[end] == '_')) ++end;
    return end;
}

// Longest match: an optional part is taken only when it is complete, so
// "1." and "1e" end the number before the "." or the "e".
std::size_t scan_number(std::string_view text) {
    std::size_t end = skip_digits(text, 0);
    if (end < text.size() && text[end] == '.' && digit_at(text, end + 1)) end = skip_digits(text, end + 1);
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (digit_at(text, exponent)) end = skip_digits(text, exponent);
    }
    return end;
}

struct Match {
    TokenKind kind;
    std::size_t length;  // 0: no match
};

constexpr Match no_match{TokenKind::Number, 0};

// Every pattern begins with a character no other pattern begins with, so
// the first character decides which one can match.
Match match_token(std::string_view text) {
    const char first = text.front();
    if (is_digit(first)) return {TokenKind::Number, scan_number(text)};
    if (is_letter(first)) return {TokenKind::Identifier, scan_identifier(text)};
    switch (first) {
    case '"': return {TokenKind::DoubleQuotedName, scan_quoted_name(text)};
    case '\'': return {TokenKind::SingleQuotedName, scan_quoted_name(text)};
    case '#': return {TokenKind::HashReference, scan_reference(text)};
    case '$': return {TokenKind::DollarReference, scan_reference(text)};
    case '(': return {TokenKind::LeftParen, 1};
    case ')': return {TokenKind::RightParen, 1};
    case '*': return {TokenKind::Star, 1};
    case '+': return {TokenKind::Plus, 1};
    case '-': return {TokenKind::Minus, 1};
    case '/': return {TokenKind::Slash, 1};
    default: return no_match;
    }
}

}  // namespace

Lexeme Lexer::next() {
    while (offset_ < input_.size()) {
        const std::string_view rest = input_.substr(offset_);
        if (const std::size_t space = whitespace_length(rest)) {
            offset_ += space;
            continue;
        }
        const Match match = match_token(rest);
        if (match.length == 0) return UnmatchedInput{offset_};
        const Token token{offset_, match.kind, rest.substr(0, match.length), offset_ + match.length};
        offset_ = token.end;
        return token;
    }
    return EndOfInput{};
}

}  // namespace solvane::formulae
