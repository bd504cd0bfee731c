/*
 * Drives the formula Lexer over small inputs until it stops producing tokens. It records each
 * token's kind and text and, when it stopped on input it could not match, the byte offset of that
 * input. pull_all also checks that each token's start and end offsets cut exactly its text out of
 * the input. Each case compares the whole pull at once.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/formulae/tokens.hpp"

namespace solvane::formulae {
namespace {

struct Pulled {
    std::vector<std::pair<TokenKind, std::string>> tokens;
    std::optional<std::size_t> unmatched_at;  // none: the input ended
    friend bool operator==(const Pulled&, const Pulled&) = default;
};

Pulled pull_all(std::string_view input) {
    Lexer lexer(input);
    Pulled pulled;
    for (;;) {
        const Lexeme lexeme = lexer.next();
        if (const auto* token = std::get_if<Token>(&lexeme)) {
            EXPECT_EQ(input.substr(token->start, token->end - token->start), token->text);
            pulled.tokens.emplace_back(token->kind, std::string(token->text));
        } else {
            // Any lexeme that is not a token ends the pull. Only UnmatchedInput carries an offset,
            // so reaching the end of input leaves unmatched_at empty.
            if (const auto* unmatched = std::get_if<UnmatchedInput>(&lexeme)) pulled.unmatched_at = unmatched->location;
            return pulled;
        }
    }
}

void PrintTo(const Pulled& pulled, std::ostream* out) {
    for (const auto& [kind, text] : pulled.tokens) *out << static_cast<int>(kind) << ":" << text << " ";
    if (pulled.unmatched_at) *out << "unmatched at " << *pulled.unmatched_at;
}

struct LexerCase {
    std::string input;
    Pulled expected;
};

void PrintTo(const LexerCase& c, std::ostream* out) { *out << testing::PrintToString(c.input); }

using enum TokenKind;
constexpr std::nullopt_t ends = std::nullopt;

class FormulaLexer : public testing::TestWithParam<LexerCase> {};

TEST_P(FormulaLexer, PullsTokensUntilTheEndOrTheFirstUnmatchedOffset) {
    EXPECT_EQ(pull_all(GetParam().input), GetParam().expected);
}

// A dot or an exponent marker must be followed by digits, or the number ends before it: "1." stops
// at the dot, and "1e" yields 1 and the identifier e. Offsets count bytes, and non-ASCII digits
// are not digits, so the one after 12 is unmatched at byte 2.
INSTANTIATE_TEST_SUITE_P(
    Numbers, FormulaLexer,
    testing::Values(LexerCase{"1.5E-3", {{{Number, "1.5E-3"}}, ends}},
                    LexerCase{"1E+05", {{{Number, "1E+05"}}, ends}},
                    LexerCase{"1.", {{{Number, "1"}}, 1}},
                    LexerCase{".5", {{}, 0}},
                    LexerCase{"1.5.2", {{{Number, "1.5"}}, 3}},
                    LexerCase{"1e", {{{Number, "1"}, {Identifier, "e"}}, ends}},
                    LexerCase{"1e+", {{{Number, "1"}, {Identifier, "e"}, {Plus, "+"}}, ends}},
                    LexerCase{"1e5e5", {{{Number, "1e5"}, {Identifier, "e5"}}, ends}},
                    LexerCase{"007", {{{Number, "007"}}, ends}},
                    LexerCase{"12\u0661", {{{Number, "12"}}, 2}},
                    LexerCase{"\u0661", {{}, 0}}));

// Identifiers start with an ASCII letter, and references need a first digit from 1 to 9 right
// after # or $. Quoted names must be non-empty and closed, and a doubled quote does not escape, so
// 'it''s' lexes as two names. In "#1a $2.5" the dot at byte 6 stops the pull, and the two-byte é
// puts the final % at byte 5.
INSTANTIATE_TEST_SUITE_P(
    NamesAndReferences, FormulaLexer,
    testing::Values(LexerCase{"a.b", {{{Identifier, "a"}}, 1}},
                    LexerCase{"abc_1 inf nan", {{{Identifier, "abc_1"}, {Identifier, "inf"}, {Identifier, "nan"}}, ends}},
                    LexerCase{"_x", {{}, 0}},
                    LexerCase{"\u00e9", {{}, 0}},
                    LexerCase{"#12 $12", {{{HashReference, "#12"}, {DollarReference, "$12"}}, ends}},
                    LexerCase{"#0", {{}, 0}},
                    LexerCase{"$0", {{}, 0}},
                    LexerCase{"#01", {{}, 0}},
                    LexerCase{"$", {{}, 0}},
                    LexerCase{"# 1", {{}, 0}},
                    LexerCase{"#a", {{}, 0}},
                    LexerCase{"#1a $2.5", {{{HashReference, "#1"}, {Identifier, "a"}, {DollarReference, "$2"}}, 6}},
                    LexerCase{"\"\"", {{}, 0}},
                    LexerCase{"''", {{}, 0}},
                    LexerCase{"\"x", {{}, 0}},
                    LexerCase{"'it''s'", {{{SingleQuotedName, "'it'"}, {SingleQuotedName, "'s'"}}, ends}},
                    LexerCase{"\"it's \t\na \\ \"", {{{DoubleQuotedName, "\"it's \t\na \\ \""}}, ends}},
                    LexerCase{"'say \"hi\"'", {{{SingleQuotedName, "'say \"hi\"'"}}, ends}},
                    LexerCase{"\"\u00e9\" %", {{{DoubleQuotedName, "\"\u00e9\""}}, 5}}));

// Whitespace separates tokens whatever its script, while the invisible non-whitespace characters
// are unmatched right after the 1, at byte 1. An empty or all-blank input ends with no tokens.
INSTANTIATE_TEST_SUITE_P(
    OperatorsAndWhitespace, FormulaLexer,
    testing::Values(LexerCase{"(*+-/)", {{{LeftParen, "("}, {Star, "*"}, {Plus, "+"}, {Minus, "-"}, {Slash, "/"}, {RightParen, ")"}}, ends}},
                    LexerCase{"   ", {{}, ends}},
                    LexerCase{"", {{}, ends}},
                    // Every whitespace code point, ASCII and beyond.
                    LexerCase{"1\t\n\v\f\r \u0085\u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008"
                              "\u2009\u200a\u2028\u2029\u202f\u205f\u30002",
                              {{{Number, "1"}, {Number, "2"}}, ends}},
                    // Look-alikes of whitespace that are not: zero-width space, word joiner.
                    LexerCase{"1\u200b", {{{Number, "1"}}, 1}},
                    LexerCase{"1\u2060", {{{Number, "1"}}, 1}},
                    // Separators that some libraries count as whitespace.
                    LexerCase{"1\x1c", {{{Number, "1"}}, 1}},
                    LexerCase{"1\x1f", {{{Number, "1"}}, 1}},
                    LexerCase{"1\u180e", {{{Number, "1"}}, 1}},
                    LexerCase{"1\ufeff", {{{Number, "1"}}, 1}},
                    LexerCase{"1 %", {{{Number, "1"}}, 2}}));

}  // namespace
}  // namespace solvane::formulae
