#pragma once

// The Unicode 15.0 character classes that reading an external reference
// needs. The tables behind them are generated into unicode_classes.cpp by
// scripts/generate-unicode-classes.py. A value beyond U+10FFFF is in no class.

namespace solvane::ext {

// A word character: Alphabetic, a combining mark (Mn, Mc, Me), a decimal
// digit (Nd), connector punctuation (Pc) or a join control.
bool is_word_character(char32_t c);

// A decimal digit of any script: general category Nd.
bool is_decimal_digit(char32_t c);

// The White_Space property.
bool is_white_space(char32_t c);

}  // namespace solvane::ext
