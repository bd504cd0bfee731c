#pragma once

// Splits formula text into tokens, one pull at a time, so that the parser
// stops reading at the first token it refuses.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace solvane::formulae {

// Numbered by lexer index, the number that parse-error texts show.
enum class TokenKind : std::uint8_t {
    DoubleQuotedName,  // "..." : one or more bytes other than '"'
    HashReference,     // #N    : N from 1, no leading zero
    SingleQuotedName,  // '...' : one or more bytes other than '\''
    Identifier,        // an ASCII letter, then ASCII letters, digits, '_'
    DollarReference,   // $N    : as #N
    Number,            // digits, optional fraction, optional exponent
    LeftParen,
    RightParen,
    Star,
    Plus,
    Minus,
    Slash,
};

inline constexpr std::size_t token_kind_count = 12;

struct Token {
    // Byte offsets into the formula: where the token starts and one past its end.
    std::size_t start;
    TokenKind kind;
    // The exact slice of the formula it matched, quotes included.
    std::string_view text;
    std::size_t end;
};

// No token begins at `location` (whitespace before it skipped).
struct UnmatchedInput {
    std::size_t location;
};

struct EndOfInput {};

using Lexeme = std::variant<Token, UnmatchedInput, EndOfInput>;

class Lexer {
public:
    explicit Lexer(std::string_view input) : input_(input) {}

    // The next token after skipping whitespace, the end of the input, or
    // the offset at which nothing matches (and will keep matching nothing).
    Lexeme next();

private:
    std::string_view input_;
    std::size_t offset_ = 0;
};

}  // namespace solvane::formulae
