/*
 * Checks is_word_character, is_decimal_digit and is_white_space against expected answers, one
 * parameterized test per code point. Each ClassCase row holds a code point and the three answers
 * it should get. The six INSTANTIATE_TEST_SUITE_P groups feed rows into the one UnicodeClasses
 * suite, and most rows sit on a range edge: the last code point outside a run and the first inside
 * it. PrintTo makes gtest label each row by its code point.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "ext/unicode_classes.hpp"

namespace solvane::ext {
namespace {

// One row of expectations: a code point and the answer each of the three predicates should give
// for it.
struct ClassCase {
    // Not limited to valid code points. HighEnd passes 0x110000 and 0xFFFFFFFF and expects false
    // from all three predicates.
    char32_t code_point;
    bool word;
    bool digit;
    bool space;
};

// gtest finds this overload by argument-dependent lookup because it shares ClassCase's namespace.
// It prints the code point as U+ followed by at least four uppercase hex digits. For example, 0x41
// gives "U+0041" and 0x1D7CE gives "U+1D7CE".
void PrintTo(const ClassCase& c, std::ostream* out) {
    // Sixteen bytes is enough: "U+" plus at most eight hex digits of a 32-bit unsigned value plus
    // the terminator makes eleven.
    char name[16];
    // The cast matches %X, which expects an unsigned int.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c.code_point));
    *out << name;
}

// The fixture adds nothing; its parameter type is what lets every group below join the same suite.
class UnicodeClasses : public testing::TestWithParam<ClassCase> {};

// All three predicates are checked with EXPECT rather than ASSERT, so one wrong answer does not
// hide the others for that code point.
TEST_P(UnicodeClasses, AnswerAsUnicode15) {
    const ClassCase& c = GetParam();
    EXPECT_EQ(is_word_character(c.code_point), c.word);
    EXPECT_EQ(is_decimal_digit(c.code_point), c.digit);
    EXPECT_EQ(is_white_space(c.code_point), c.space);
}

// The short aliases keep each row's three flags readable in the long tables.
constexpr bool yes = true;
constexpr bool no = false;

// ASCII, answered without the tables: the edges of each class.
INSTANTIATE_TEST_SUITE_P(
    Ascii, UnicodeClasses,
    testing::Values(ClassCase{0x00, no, no, no}, ClassCase{0x08, no, no, no}, ClassCase{0x09, no, no, yes},
                    ClassCase{0x0D, no, no, yes}, ClassCase{0x0E, no, no, no}, ClassCase{0x1C, no, no, no},
                    ClassCase{0x1F, no, no, no}, ClassCase{0x20, no, no, yes}, ClassCase{0x21, no, no, no},
                    ClassCase{',', no, no, no}, ClassCase{'-', no, no, no}, ClassCase{'.', no, no, no},
                    ClassCase{'/', no, no, no}, ClassCase{'0', yes, yes, no}, ClassCase{'9', yes, yes, no},
                    ClassCase{':', no, no, no}, ClassCase{'@', no, no, no}, ClassCase{'A', yes, no, no},
                    ClassCase{'Z', yes, no, no}, ClassCase{'[', no, no, no}, ClassCase{'_', yes, no, no},
                    ClassCase{'`', no, no, no}, ClassCase{'a', yes, no, no}, ClassCase{'z', yes, no, no},
                    ClassCase{'{', no, no, no}, ClassCase{0x7F, no, no, no}));

// The rows bracket each white space run: 0x84 and 0x86 surround 0x85, 0x1FFF and 0x200B surround
// 0x2000 to 0x200A, and 0x3001 follows 0x3000. No white space code point here is a word character
// or digit.
INSTANTIATE_TEST_SUITE_P(
    WhiteSpace, UnicodeClasses,
    testing::Values(ClassCase{0x80, no, no, no}, ClassCase{0x84, no, no, no}, ClassCase{0x85, no, no, yes},
                    ClassCase{0x86, no, no, no}, ClassCase{0xA0, no, no, yes}, ClassCase{0x1680, no, no, yes},
                    ClassCase{0x1FFF, no, no, no}, ClassCase{0x2000, no, no, yes}, ClassCase{0x200A, no, no, yes},
                    ClassCase{0x200B, no, no, no}, ClassCase{0x2028, no, no, yes}, ClassCase{0x2029, no, no, yes},
                    ClassCase{0x202F, no, no, yes}, ClassCase{0x205F, no, no, yes}, ClassCase{0x3000, no, no, yes},
                    ClassCase{0x3001, no, no, no}, ClassCase{0xFEFF, no, no, no}));

// Only decimal digits answer yes to is_decimal_digit, and each of those is also a word character.
// Rows such as 0x1D7CD against 0x1D7CE and 0x1FBF9 against 0x1FBFA test both ends of a digit run.
INSTANTIATE_TEST_SUITE_P(
    Digits, UnicodeClasses,
    testing::Values(ClassCase{0x065F, yes, no, no},  // a combining mark just before the Arabic-Indic digits
                    ClassCase{0x0660, yes, yes, no}, ClassCase{0x0669, yes, yes, no}, ClassCase{0x066A, no, no, no},
                    ClassCase{0x00B2, no, no, no},  // superscript two: a number, but no decimal digit
                    ClassCase{0x2460, no, no, no},  // circled digit one
                    ClassCase{0xFF10, yes, yes, no}, ClassCase{0xFF19, yes, yes, no},
                    ClassCase{0x1D7CD, no, no, no}, ClassCase{0x1D7CE, yes, yes, no}, ClassCase{0x1D7FF, yes, yes, no},
                    ClassCase{0x1FBF0, yes, yes, no}, ClassCase{0x1FBF9, yes, yes, no},
                    ClassCase{0x1FBFA, no, no, no}));

// Word characters beyond ASCII: letters, marks of the three kinds, the join
// controls, connector punctuation and symbols with the Alphabetic property.
INSTANTIATE_TEST_SUITE_P(
    Words, UnicodeClasses,
    testing::Values(ClassCase{0xAA, yes, no, no}, ClassCase{0xB5, yes, no, no}, ClassCase{0xD7, no, no, no},
                    ClassCase{0xF7, no, no, no}, ClassCase{0x0300, yes, no, no}, ClassCase{0x0488, yes, no, no},
                    ClassCase{0x0903, yes, no, no}, ClassCase{0x200C, yes, no, no}, ClassCase{0x200D, yes, no, no},
                    ClassCase{0x200E, no, no, no}, ClassCase{0x203F, yes, no, no}, ClassCase{0x2040, yes, no, no},
                    ClassCase{0x2041, no, no, no}, ClassCase{0x216B, yes, no, no}, ClassCase{0x24B5, no, no, no},
                    ClassCase{0x24B6, yes, no, no}, ClassCase{0x24E9, yes, no, no}, ClassCase{0x24EA, no, no, no},
                    ClassCase{0x4E00, yes, no, no}, ClassCase{0x9FFF, yes, no, no}, ClassCase{0xAC00, yes, no, no},
                    ClassCase{0xD7A3, yes, no, no}, ClassCase{0xD7A4, no, no, no}, ClassCase{0xFE33, yes, no, no},
                    ClassCase{0x20000, yes, no, no}, ClassCase{0x323AF, yes, no, no},
                    ClassCase{0x323B0, no, no, no}));

// Unicode 15.0 exactly: its new characters are in, those of 15.1 are out.
INSTANTIATE_TEST_SUITE_P(
    Version, UnicodeClasses,
    testing::Values(ClassCase{0x11EFF, no, no, no}, ClassCase{0x11F00, yes, no, no},  // Kawi
                    ClassCase{0x11F04, yes, no, no}, ClassCase{0x11F50, yes, yes, no},
                    ClassCase{0x11F59, yes, yes, no}, ClassCase{0x11F5A, no, no, no},
                    ClassCase{0x1E030, yes, no, no}, ClassCase{0x1E06D, yes, no, no},  // Cyrillic Extended-D
                    ClassCase{0x1E08F, yes, no, no}, ClassCase{0x1E4F0, yes, yes, no},  // Nag Mundari
                    ClassCase{0x2EBE0, yes, no, no}, ClassCase{0x2EBE1, no, no, no},  // CJK Extension F ends
                    ClassCase{0x2EBF0, no, no, no}, ClassCase{0x2EE5D, no, no, no},  // CJK Extension I
                    ClassCase{0x31350, yes, no, no}));                                 // CJK Extension H

// The rows at 0xE0100 to 0xE01EF expect yes for word, and 0xE01F0 right after expects no. The rows
// at 0x10FFFF and beyond expect false for all three.
INSTANTIATE_TEST_SUITE_P(
    HighEnd, UnicodeClasses,
    testing::Values(ClassCase{0xE0100, yes, no, no},  // variation selectors 17 to 256, the last word characters
                    ClassCase{0xE01EF, yes, no, no}, ClassCase{0xE01F0, no, no, no}, ClassCase{0x10FFFF, no, no, no},
                    ClassCase{0x110000, no, no, no}, ClassCase{0xFFFFFFFF, no, no, no}));

}  // namespace
}  // namespace solvane::ext
