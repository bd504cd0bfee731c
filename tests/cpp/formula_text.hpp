/*
 * Rebuilds formula text from a tree by walking its postfix node sequence with a stack of operand
 * strings, so each operator finds its operands' text already built. `name_text` and `literal_text`
 * give each leaf the spelling it needs. `same_tree` compares two trees through the same postfix
 * sequences, so the text can be checked by parsing it back and comparing trees.
 */
#pragma once

// Test helpers that write a formula tree back as formula text, fully
// parenthesised ("a+b*c" gives "(a + (b * c))"), so that tests can state
// expected trees readably and the fuzz target can check that a tree
// re-parses to itself.

#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/formulae/ast.hpp"

namespace solvane::formulae::test_support {

inline std::string concat(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

inline std::string name_text(std::string_view name) {
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto is_identifier_char = [&](char c) { return is_letter(c) || (c >= '0' && c <= '9') || c == '_'; };
    // A name stays bare only if it starts with an ASCII letter and every character is a letter,
    // digit or underscore: "x_1" stays as it is, while "1x" or "a b" is quoted.
    bool identifier = is_letter(name.front());
    for (char c : name) identifier = identifier && is_identifier_char(c);
    if (identifier) return std::string(name);
    // A name never holds both quotes: it was written between one of them.
    const std::string_view quote = name.find('\'') == std::string_view::npos ? "'" : "\"";
    return concat({quote, name, quote});
}

inline std::string literal_text(double value) {
    // `to_chars` would write "inf". An exponent far beyond the double range is written instead.
    if (std::isinf(value)) return value > 0 ? "1e999" : "-1e999";
    char buffer[32];
    // Without a format argument, `to_chars` writes the shortest digits that read back to the same
    // double, for example "0.1" for 0.1 or "-2.5". The 32-byte buffer exceeds the longest such
    // output.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

inline std::string formula_text(const AST& ast) {
    // Indexed by the binary operator's integer value, so the order of these entries decides which
    // symbol each operator prints.
    static constexpr std::string_view operator_text[] = {" + ", " - ", " * ", " / "};
    std::vector<std::string> operands;
    const auto pop = [&] {
        std::string top = std::move(operands.back());
        operands.pop_back();
        return top;
    };
    // In postfix order every operand comes before its operator. For "a+b*c", the sequence a b c *
    // + pushes "a", "b" and "c". Then * makes "(b * c)", and + makes "(a + (b * c))".
    for (const AST::Node& node : ast.postfix()) {
        switch (node.kind()) {
        case NodeKind::Variable: operands.push_back(name_text(ast.variable_name(node))); break;
        case NodeKind::Substep: operands.push_back(concat({"#", std::to_string(node.substep())})); break;
        case NodeKind::LiteralNumber: operands.push_back(literal_text(node.literal())); break;
        case NodeKind::BinaryOperation: {
            // The right operand was pushed last, so it must be popped first.
            std::string right = pop();
            std::string left = pop();
            const std::string_view op = operator_text[static_cast<int>(node.binary_operator())];
            operands.push_back(concat({"(", left, op, right, ")"}));
            break;
        }
        // Negation adds no parentheses of its own: it gives "-x", or "-(a + b)" when the operand
        // is already bracketed.
        case NodeKind::Negation: operands.push_back(concat({"-", pop()})); break;
        }
    }
    // A complete tree leaves exactly one string on the stack.
    return operands.back();
}

// Node by node; literals by their bits, so 0.0 and -0.0 differ.
inline bool same_tree(const AST& left, const AST& right) {
    // Equal postfix sequences of nodes with fixed arities describe the same tree shape.
    const auto a = left.postfix();
    const auto b = right.postfix();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind() != b[i].kind()) return false;
        switch (a[i].kind()) {
        case NodeKind::Variable:
            // Names are compared as text, so trees whose name tables differ can still match.
            if (left.variable_name(a[i]) != right.variable_name(b[i])) return false;
            break;
        case NodeKind::Substep:
            if (a[i].substep() != b[i].substep()) return false;
            break;
        case NodeKind::LiteralNumber: {
            const double x = a[i].literal();
            const double y = b[i].literal();
            if (std::memcmp(&x, &y, sizeof x) != 0) return false;
            break;
        }
        case NodeKind::BinaryOperation:
            if (a[i].binary_operator() != b[i].binary_operator()) return false;
            break;
        // A negation carries no payload, so matching kinds is enough.
        case NodeKind::Negation: break;
        }
    }
    return true;
}

}  // namespace solvane::formulae::test_support
