#pragma once

// The Unicode 15.0 character classes that reading an external reference
// needs. The tables behind them are generated into unicode_classes.cpp by
// scripts/generate-unicode-classes.py. A value beyond U+10FFFF is in no class.
// ASCII, the bulk of most texts, is answered inline from one table of flags.

#include <array>
#include <cstdint>

namespace solvane::ext {

namespace unicode_tables {

inline constexpr std::uint8_t word_flag = 1;
inline constexpr std::uint8_t digit_flag = 2;
inline constexpr std::uint8_t space_flag = 4;

// The flags of the classes of each ASCII character.
extern const std::array<std::uint8_t, 128> ascii_classes;

bool is_word_beyond_ascii(char32_t c);
bool is_digit_beyond_ascii(char32_t c);
bool is_space_beyond_ascii(char32_t c);

}  // namespace unicode_tables

// A word character: Alphabetic, a combining mark (Mn, Mc, Me), a decimal
// digit (Nd), connector punctuation (Pc) or a join control.
inline bool is_word_character(char32_t c) {
    using namespace unicode_tables;
    return c < 0x80 ? (ascii_classes[c] & word_flag) != 0 : is_word_beyond_ascii(c);
}

// A decimal digit of any script: general category Nd.
inline bool is_decimal_digit(char32_t c) {
    using namespace unicode_tables;
    return c < 0x80 ? (ascii_classes[c] & digit_flag) != 0 : is_digit_beyond_ascii(c);
}

// The White_Space property.
inline bool is_white_space(char32_t c) {
    using namespace unicode_tables;
    return c < 0x80 ? (ascii_classes[c] & space_flag) != 0 : is_space_beyond_ascii(c);
}

}  // namespace solvane::ext
