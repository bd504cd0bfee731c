#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ext/reference_string.hpp"

namespace solvane::ext {
namespace {

struct Reference {
    std::string name;
    std::uint64_t id;
    friend bool operator==(const Reference&, const Reference&) = default;
};

void PrintTo(const Reference& reference, std::ostream* out) {
    *out << testing::PrintToString(reference.name) << ", " << reference.id;
}

struct ReferenceCase {
    std::string text;
    std::optional<Reference> expected;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

constexpr std::nullopt_t no_reference = std::nullopt;

class FindReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(FindReference, FindsTheFirstMatchOrNone) {
    const std::string& text = GetParam().text;
    const std::optional<ReferenceParts> found = find_reference(text);
    std::optional<Reference> got;
    if (found) {
        // The name is a view of the text itself, not of a copy.
        const auto offset = found->name.data() - text.data();
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset + static_cast<std::ptrdiff_t>(found->name.size()), static_cast<std::ptrdiff_t>(text.size()));
        got = Reference{std::string(found->name), found->id};
    }
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Parentheses, FindReference,
    testing::Values(ReferenceCase{"(a.b, 42)", Reference{"a.b", 42}},
                    ReferenceCase{"a.b,7", Reference{"a.b", 7}},
                    // One pair only, and only when both ends have it; the search skips the rest.
                    ReferenceCase{"(a, 1", Reference{"a", 1}},
                    ReferenceCase{"a, 1)", Reference{"a", 1}},
                    ReferenceCase{"((a, 1))", Reference{"a", 1}},
                    ReferenceCase{"(a, 1)x", Reference{"a", 1}},
                    ReferenceCase{"(, 1)", no_reference},
                    ReferenceCase{"()", no_reference},
                    ReferenceCase{"(", no_reference},
                    ReferenceCase{")", no_reference},
                    ReferenceCase{"", no_reference}));

INSTANTIATE_TEST_SUITE_P(
    WhiteSpace, FindReference,
    testing::Values(ReferenceCase{"  a.b ,  7  ", Reference{"a.b", 7}},
                    ReferenceCase{"a\t,\n5", Reference{"a", 5}},
                    ReferenceCase{"a\v\f\r,\r\n5", Reference{"a", 5}},
                    ReferenceCase{"a\u3000,\u00855", Reference{"a", 5}},
                    ReferenceCase{"a\u00A0\u1680\u2000\u200A,\u2028\u2029\u202F\u205F5", Reference{"a", 5}},
                    // Neither is white space: a zero-width space and the file separator.
                    ReferenceCase{"a\u200B, 5", no_reference},
                    ReferenceCase{"a\x1C, 5", no_reference},
                    ReferenceCase{"a b", no_reference},
                    ReferenceCase{"a, , 1", no_reference},
                    ReferenceCase{"a,, 1", no_reference}));

// The first run of name characters that the comma and a digit follow is the
// name, whole; text around the match is ignored.
INSTANTIATE_TEST_SUITE_P(
    Names, FindReference,
    testing::Values(ReferenceCase{"x y, 3", Reference{"y", 3}},
                    ReferenceCase{"a,b, 3", Reference{"b", 3}},
                    ReferenceCase{"a, b, 3", Reference{"b", 3}},
                    ReferenceCase{"a-b, 1", Reference{"a-b", 1}},
                    ReferenceCase{"1,2", Reference{"1", 2}},
                    ReferenceCase{"-._, 1", Reference{"-._", 1}},
                    ReferenceCase{"sale.order-line_2, 17", Reference{"sale.order-line_2", 17}},
                    ReferenceCase{"a+b, 1", Reference{"b", 1}},
                    ReferenceCase{"x:y.z , 1 and w, 2", Reference{"y.z", 1}},
                    ReferenceCase{"a, x, 2", Reference{"x", 2}},
                    // Combining marks, a join control and connector punctuation join a name.
                    ReferenceCase{"e\u0301t\u00E9, 1", Reference{"e\u0301t\u00E9", 1}},
                    ReferenceCase{"a\u200Db\u203Fc, 1", Reference{"a\u200Db\u203Fc", 1}},
                    ReferenceCase{"\u0441\u0447\u0451\u0442, 1", Reference{"\u0441\u0447\u0451\u0442", 1}},
                    // Digits of any script belong to names (Arabic-Indic, fullwidth).
                    ReferenceCase{"\u0661\u0662, 3", Reference{"\u0661\u0662", 3}},
                    ReferenceCase{"x\uFF13, 4", Reference{"x\uFF13", 4}},
                    // Superscripts and circled digits are no decimal digits nor letters.
                    ReferenceCase{"x\u00B2y, 4", Reference{"y", 4}},
                    ReferenceCase{"x\u2460y, 4", Reference{"y", 4}},
                    // Circled letters and Roman numerals are alphabetic.
                    ReferenceCase{"\u24B6\u216B, 4", Reference{"\u24B6\u216B", 4}},
                    // Letters new in Unicode 15.0 (Kawi, Cyrillic Extended-D) are word
                    // characters; CJK Extension I, new in 15.1, is not.
                    ReferenceCase{"\U00011F04\U00011F50, 1", Reference{"\U00011F04\U00011F50", 1}},
                    ReferenceCase{"\U0001E030\U0001E08F, 1", Reference{"\U0001E030\U0001E08F", 1}},
                    ReferenceCase{"\U0002EBE0, 1", Reference{"\U0002EBE0", 1}},
                    ReferenceCase{"x\U0002EBF0y, 1", Reference{"y", 1}},
                    ReferenceCase{"\U0002EE5D, 1", no_reference}));

INSTANTIATE_TEST_SUITE_P(
    Ids, FindReference,
    testing::Values(ReferenceCase{"a, 12abc", Reference{"a", 12}},
                    ReferenceCase{"a, 1, 2", Reference{"a", 1}},
                    ReferenceCase{"a, 007", Reference{"a", 7}},
                    ReferenceCase{"a, 0", Reference{"a", 0}},
                    ReferenceCase{"a, 18446744073709551615", Reference{"a", 18446744073709551615u}},
                    ReferenceCase{"a, 000000000000000000000018446744073709551615", Reference{"a", 18446744073709551615u}},
                    ReferenceCase{"a, 18446744073709551616", no_reference},
                    ReferenceCase{"a, 18446744073709551620", no_reference},
                    ReferenceCase{"a, 99999999999999999999", no_reference},
                    ReferenceCase{"a, -1", no_reference},
                    ReferenceCase{"a, +1", no_reference},
                    ReferenceCase{"a,", no_reference},
                    ReferenceCase{"a, x", no_reference},
                    // Digits of another script match the pattern but make no id.
                    ReferenceCase{"a, \u0661\u0662", no_reference},
                    ReferenceCase{"a, 1\u0662", no_reference},
                    ReferenceCase{"a, \uFF13", no_reference},
                    ReferenceCase{"a, \U00011F51", no_reference},
                    // The first match decides: a bad id there is not passed over for a later match.
                    ReferenceCase{"a, \u0661 b, 2", no_reference},
                    ReferenceCase{"a, 18446744073709551616 b, 2", no_reference}));

// Bytes that are not UTF-8 are characters of no class: they end a name and
// are not white space. They never come from Python, but must be safe.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, FindReference,
    testing::Values(ReferenceCase{"a\xFF" "b, 1", Reference{"b", 1}},
                    ReferenceCase{"a\xC0\xAE" "b, 1", Reference{"b", 1}},
                    ReferenceCase{"a\xED\xA0\x80" "b, 1", Reference{"b", 1}},
                    ReferenceCase{"a\xF4\x90\x80\x80" "b, 1", Reference{"b", 1}},
                    ReferenceCase{"a\xE2\x80, 1", no_reference},
                    ReferenceCase{"a,\xC2" "1", no_reference},
                    ReferenceCase{"a, 1\xD9", Reference{"a", 1}},
                    ReferenceCase{std::string("a\0b, 1", 6), Reference{"b", 1}}));

}  // namespace
}  // namespace solvane::ext
