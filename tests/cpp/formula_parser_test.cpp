/*
 * Runs Formula::from_code on many texts and compares one string per outcome. That string is either
 * the parsed tree written back with every binary operation in parentheses, or "error " followed by
 * the parser's error text. The cases pin precedence, left associativity and unary minus folding.
 * They also pin each error kind with its offsets and the list of tokens that would have been
 * accepted. Error text must stay on one line, and a formula must keep its source text untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/formulae/ast.hpp"
#include "formula_text.hpp"

namespace solvane::formulae {
namespace {

using test_support::formula_text;

// What from_code gives, as text: the tree written back, or the error text.
std::string outcome(std::string_view code) {
    const FormulaOrError parsed = Formula::from_code(code);
    // The "error " prefix stops an error text that reads like a tree from passing as one.
    if (const auto* error = std::get_if<std::string>(&parsed)) return "error " + *error;
    return formula_text(std::get<Formula>(parsed).ast());
}

struct ParseCase {
    std::string code;
    std::string outcome;
};

// Cases are named by their quoted code, so control characters stay readable in test output.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << testing::PrintToString(c.code); }

class FormulaParse : public testing::TestWithParam<ParseCase> {};

TEST_P(FormulaParse, GivesTheTreeOrTheErrorText) { EXPECT_EQ(outcome(GetParam().code), GetParam().outcome); }

// Multiplication binds tighter than addition, and equal operators group to the left. $3 prints as
// #3, so both reference forms give the same node, and quoted names print in single quotes. 'it''s'
// lexes as two names, so the second is refused where only an operator may follow.
INSTANTIATE_TEST_SUITE_P(
    Trees, FormulaParse,
    testing::Values(ParseCase{"a+b*c", "(a + (b * c))"},
                    ParseCase{"(1+2)*3", "((1 + 2) * 3)"},
                    ParseCase{"a-b-c", "((a - b) - c)"},
                    ParseCase{"a/b/c", "((a / b) / c)"},
                    ParseCase{"a*b+c/d", "((a * b) + (c / d))"},
                    ParseCase{"1-2+3", "((1 - 2) + 3)"},
                    ParseCase{"1/2*3", "((1 / 2) * 3)"},
                    ParseCase{"a-b*c-d", "((a - (b * c)) - d)"},
                    ParseCase{"-x*y", "(-x * y)"},
                    ParseCase{"2*-3", "(2 * -3)"},
                    ParseCase{"x--3", "(x - -3)"},
                    ParseCase{"#12+$3", "(#12 + #3)"},
                    ParseCase{"inf", "inf"},
                    ParseCase{"(x)", "x"},
                    ParseCase{"((#1))", "#1"},
                    ParseCase{"\"a b\"+'\"'", "('a b' + '\"')"},
                    ParseCase{"'it''s'", "error UnexpectedToken { token: (4, 2, \"'s'\", 7), expected: "
                                         "[\"\\\"*\\\"\", \"\\\"+\\\"\", \"\\\"-\\\"\", \"\\\"/\\\"\"] }"}));

// Unary minus folds into literals and cancels in pairs, and nothing else.
INSTANTIATE_TEST_SUITE_P(
    UnaryMinus, FormulaParse,
    testing::Values(ParseCase{"-3", "-3"},
                    ParseCase{"-0", "-0"},
                    ParseCase{"- -3", "3"},
                    ParseCase{"-(-3)", "3"},
                    ParseCase{"--x", "x"},
                    ParseCase{"-(-x)", "x"},
                    ParseCase{"---x", "-x"},
                    ParseCase{"-(1+2)", "-(1 + 2)"},
                    ParseCase{"-2*3", "(-2 * 3)"},
                    ParseCase{"-(2*3)", "-(2 * 3)"},
                    ParseCase{"- x * y", "(-x * y)"},
                    ParseCase{"2--3", "(2 - -3)"},
                    ParseCase{"-(-x*y)", "-(-x * y)"},
                    ParseCase{"-#4", "-#4"},
                    ParseCase{"-1e400", "-1e999"}));

// The tokens accepted where an operand must start: an opening parenthesis, a minus, both kinds of
// quoted name, both reference forms, an identifier and a number, each shown as its lexer pattern.
const std::string operands =
    R"(["\"(\"", "\"-\"", "\"[^\"]+\"", "#[1-9][0-9]*", "'[^']+'", "[A-Za-z][A-Za-z0-9_]*", "$[1-9][0-9]*", )"
    R"("[0-9]+([.][0-9]+)?([Ee][+-]?[0-9]+)?"])";
// Accepted after a complete operand at top level. Inside parentheses, the closing one is accepted
// as well.
const std::string operators = R"(["\"*\"", "\"+\"", "\"-\"", "\"/\""])";
const std::string closing_or_operators = R"(["\")\"", "\"*\"", "\"+\"", "\"-\"", "\"/\""])";

// The location is where the last token ended, or 0 when there is none, so " 1 + " gives 4, just
// after the +, not 5. Inside an open parenthesis only ")" is listed at the end, even right after a
// complete operand.
INSTANTIATE_TEST_SUITE_P(
    UnexpectedEnd, FormulaParse,
    testing::Values(ParseCase{"", "error UnexpectedEnd { location: 0, expected: " + operands + " }"},
                    ParseCase{"   ", "error UnexpectedEnd { location: 0, expected: " + operands + " }"},
                    ParseCase{"1 +", "error UnexpectedEnd { location: 3, expected: " + operands + " }"},
                    ParseCase{" 1 + ", "error UnexpectedEnd { location: 4, expected: " + operands + " }"},
                    ParseCase{"-", "error UnexpectedEnd { location: 1, expected: " + operands + " }"},
                    ParseCase{"(1", R"(error UnexpectedEnd { location: 2, expected: ["\")\""] })"},
                    ParseCase{"2 * (3 + 4", R"(error UnexpectedEnd { location: 10, expected: ["\")\""] })"},
                    ParseCase{"((1) ", R"(error UnexpectedEnd { location: 4, expected: ["\")\""] })"},
                    ParseCase{"x * -", "error UnexpectedEnd { location: 5, expected: " + operands + " }"}));

// Tokens are shown as start offset, a numeric field, text and end offset. A stray ")" after a
// complete top-level formula gets an empty expected list, while ")" where an operand is due lists
// the operands. "+1" and "2(x)" show there is no unary plus and no implied multiplication.
INSTANTIATE_TEST_SUITE_P(
    UnexpectedToken, FormulaParse,
    testing::Values(ParseCase{"1 2", R"(error UnexpectedToken { token: (2, 5, "2", 3), expected: )" + operators + " }"},
                    // The parser stops at "2" and never reads the ".".
                    ParseCase{"1 2 .", R"(error UnexpectedToken { token: (2, 5, "2", 3), expected: )" + operators + " }"},
                    ParseCase{"(1 2", R"(error UnexpectedToken { token: (3, 5, "2", 4), expected: )" + closing_or_operators + " }"},
                    ParseCase{"1)", R"~(error UnexpectedToken { token: (1, 7, ")", 2), expected: [] })~"},
                    ParseCase{"x)", R"~(error UnexpectedToken { token: (1, 7, ")", 2), expected: [] })~"},
                    ParseCase{"(1))", R"~(error UnexpectedToken { token: (3, 7, ")", 4), expected: [] })~"},
                    ParseCase{"a - b * c)", R"~(error UnexpectedToken { token: (9, 7, ")", 10), expected: [] })~"},
                    // The operand is reduced all the way up before the refusal.
                    ParseCase{"(x * y 2", R"(error UnexpectedToken { token: (7, 5, "2", 8), expected: )" + closing_or_operators + " }"},
                    ParseCase{"(1) 2", R"(error UnexpectedToken { token: (4, 5, "2", 5), expected: )" + operators + " }"},
                    ParseCase{"1 * )", R"~(error UnexpectedToken { token: (4, 7, ")", 5), expected: )~" + operands + " }"},
                    ParseCase{"-*", R"(error UnexpectedToken { token: (1, 8, "*", 2), expected: )" + operands + " }"},
                    ParseCase{"()", R"~(error UnexpectedToken { token: (1, 7, ")", 2), expected: )~" + operands + " }"},
                    ParseCase{"+1", R"(error UnexpectedToken { token: (0, 9, "+", 1), expected: )" + operands + " }"},
                    ParseCase{"2 x", R"(error UnexpectedToken { token: (2, 3, "x", 3), expected: )" + operators + " }"},
                    ParseCase{"2(x)", R"(error UnexpectedToken { token: (1, 6, "(", 2), expected: )" + operators + " }"},
                    ParseCase{"x 'it''s'", R"(error UnexpectedToken { token: (2, 2, "'it'", 6), expected: )" + operators + " }"},
                    ParseCase{"x \"y\"", R"(error UnexpectedToken { token: (2, 0, "\"y\"", 5), expected: )" + operators + " }"},
                    ParseCase{"'\u00e9' 2", R"(error UnexpectedToken { token: (5, 5, "2", 6), expected: )" + operators + " }"},
                    ParseCase{"1 '\u00e9\\'", "error UnexpectedToken { token: (2, 2, \"'\u00e9\\\\'\", 7), expected: " + operators + " }"}));

// Lexer failures surface as UnmatchedInput with the lexer's byte offset: the dot of a.b, the %
// after the two-byte é, and #0, which no reference pattern matches.
INSTANTIATE_TEST_SUITE_P(
    UnmatchedInput, FormulaParse,
    testing::Values(ParseCase{"a.b", "error UnmatchedInput { location: 1 }"},
                    ParseCase{"1 %", "error UnmatchedInput { location: 2 }"},
                    ParseCase{"\"\u00e9\" %", "error UnmatchedInput { location: 5 }"},
                    ParseCase{"1 + #0", "error UnmatchedInput { location: 4 }"}));

// A reference must fit a machine word; a larger one is refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(
    ReferenceRange, FormulaParse,
    testing::Values(ParseCase{"#18446744073709551615", "#18446744073709551615"},
                    ParseCase{"$18446744073709551616",
                              R"(error ReferenceOutOfRange { token: (0, 4, "$18446744073709551616", 21), )"
                              "largest: 18446744073709551615 }"},
                    ParseCase{"1 + #99999999999999999999",
                              R"(error ReferenceOutOfRange { token: (4, 1, "#99999999999999999999", 25), )"
                              "largest: 18446744073709551615 }"},
                    // A syntax error before the reference is read comes first.
                    ParseCase{"1 #99999999999999999999", R"(error UnexpectedToken { token: (2, 1, "#99999999999999999999", 23), expected: )" + operators + " }"}));

// Control characters and line breaks inside a refused token are escaped so
// the message stays on one line; printable non-ASCII stays as it is.
INSTANTIATE_TEST_SUITE_P(
    EscapedTokenText, FormulaParse,
    testing::Values(ParseCase{"1 'a\nb'", R"(error UnexpectedToken { token: (2, 2, "'a\nb'", 7), expected: )" + operators + " }"},
                    ParseCase{"1 '\t\r'", R"(error UnexpectedToken { token: (2, 2, "'\t\r'", 6), expected: )" + operators + " }"},
                    ParseCase{std::string("1 '\0\x1b\x7f'", 7),
                              R"(error UnexpectedToken { token: (2, 2, "'\u{0}\u{1B}\u{7F}'", 7), expected: )" + operators + " }"},
                    ParseCase{"1 '\u2028\u0085\u00a0\u202e\ufeff'",
                              R"(error UnexpectedToken { token: (2, 2, "'\u{2028}\u{85}\u{A0}\u{202E}\u{FEFF}'", 17), expected: )" + operators + " }"},
                    // Format characters are invisible whatever their script.
                    ParseCase{"1 '\u0890\u08e2\U0001343f\u180e'",
                              R"(error UnexpectedToken { token: (2, 2, "'\u{890}\u{8E2}\u{1343F}\u{180E}'", 17), expected: )" + operators + " }"},
                    ParseCase{"1 '\u00e9\u20ac\U0001F600 \u4e2d'",
                              "error UnexpectedToken { token: (2, 2, \"'\u00e9\u20ac\U0001F600 \u4e2d'\", 17), expected: " + operators + " }"},
                    // Bytes that are not UTF-8 at all are shown one by one.
                    ParseCase{"1 '\xff\xc3'", R"(error UnexpectedToken { token: (2, 2, "'\xFF\xC3'", 6), expected: )" + operators + " }"}));

// Each input fails, two at a quoted name holding line breaks and one at the 2 on its third line,
// and none of these breaks may reach the message.
TEST(FormulaParseError, IsAlwaysOneLine) {
    for (const std::string code : {"1 'a\nb'", "1 \"\u2028\u2029\r\n\"", "(\n1\n2"}) {
        const FormulaOrError parsed = Formula::from_code(code);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << code;
        EXPECT_EQ(std::get<std::string>(parsed).find_first_of("\n\r\v\f"), std::string::npos);
    }
}

// Leading and trailing blanks stay in code() although the tree ignores them.
TEST(Formula, KeepsItsCodeExactlyAsWritten) {
    const FormulaOrError parsed = Formula::from_code(" 1 + x ");
    ASSERT_TRUE(std::holds_alternative<Formula>(parsed));
    EXPECT_EQ(std::get<Formula>(parsed).code(), " 1 + x ");
}

}  // namespace
}  // namespace solvane::formulae
