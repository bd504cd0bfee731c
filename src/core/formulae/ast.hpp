#pragma once

// The parsed form of a pricing formula.
//
// A tree is stored flat, as its nodes in postfix order: every operand comes
// before the operation that uses it, the left operand before the right one.
// Nothing ever recurses on the shape of a formula, so a chain of a million
// operators or a hundred thousand nested parentheses costs heap, not stack.
//
// How an evaluator walks a tree: keep a stack of results and visit
// `ast.postfix()` from first to last.
//
//     for (const AST::Node& node : ast.postfix()) {
//         switch (node.kind()) {
//         case NodeKind::Variable:        push(lookup(ast.variable_name(node))); break;
//         case NodeKind::Substep:         push(run_substep(node.substep())); break;
//         case NodeKind::LiteralNumber:   push(node.literal()); break;
//         case NodeKind::BinaryOperation: right = pop(); left = pop();
//                                         push(apply(node.binary_operator(), left, right)); break;
//         case NodeKind::Negation:        push(negate(pop())); break;
//         }
//     }
//
// After the last node the stack holds exactly one value: the formula's
// result. Visiting in this order evaluates depth-first, left before right,
// so stopping at the first hard error stops where a recursive walk would.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace solvane::formulae {

enum class BinaryOperator : std::uint8_t { Add, Sub, Mult, Div };

enum class NodeKind : std::uint8_t { Variable, Substep, LiteralNumber, BinaryOperation, Negation };

class AST {
public:
    // One node: 16 bytes. Which accessor applies depends on `kind()`.
    class Node {
    public:
        NodeKind kind() const noexcept { return kind_; }
        // Substep: the reference number N of "#N" or "$N", at least 1.
        std::size_t substep() const noexcept { return payload_.substep; }
        // LiteralNumber: never NaN; negative only by a folded unary minus.
        double literal() const noexcept { return payload_.literal; }
        // BinaryOperation: its operands are the two subtrees just before it.
        // (A Negation has no payload; its operand is the subtree before it.)
        BinaryOperator binary_operator() const noexcept { return operator_; }

    private:
        friend class AST;

        NodeKind kind_;
        BinaryOperator operator_;
        // Variable: where its name lies in the tree's name pool. 48 bits
        // hold any name that fits in memory and keep the node at 16 bytes.
        std::uint64_t name_size_ : 48;
        union {
            double literal;
            std::size_t substep;
            std::size_t name_offset;
        } payload_;
    };

    // Appends nodes in postfix order; the grammar's actions drive it. Each
    // operation works on the complete subtrees built so far, the last one
    // being the most recent.
    class Builder {
    public:
        void new_var(std::string_view name);
        void new_substep(std::size_t id);
        void new_literal(double num);
        // Unary minus of the last subtree, folded: a literal flips its sign
        // bit, a negation cancels, anything else gets a Negation node.
        void negate();
        // Combines the last two subtrees, left then right.
        void new_binary_operation(BinaryOperator op);
        // Requires exactly one complete subtree.
        AST finish() &&;

    private:
        void add_leaf(const Node& leaf);

        std::vector<Node> nodes_;
        std::string names_;
        std::size_t complete_subtrees_ = 0;
    };

    // All nodes in evaluation order; the last one is the root.
    std::span<const Node> postfix() const noexcept { return nodes_; }
    // The name of a Variable node of this tree, as written (quotes removed).
    std::string_view variable_name(const Node& node) const noexcept;
    // The largest reference number in the tree; 0 when there is none.
    std::size_t max_substep_index() const noexcept;

private:
    AST(std::vector<Node> nodes, std::string names);

    std::vector<Node> nodes_;
    std::string names_;
};

class Formula;

// What `Formula::from_code` gives: the formula (index 0), or the one-line
// text telling why the code does not parse (index 1), which Python raises as
// the message of a ValueError.
using FormulaOrError = std::variant<Formula, std::string>;

// A formula's source text, exactly as written, with its tree. Copies are deep.
class Formula {
public:
    static FormulaOrError from_code(std::string_view code);

    const std::string& code() const noexcept { return code_; }
    const AST& ast() const noexcept { return ast_; }
    std::size_t max_substep_index() const noexcept { return ast_.max_substep_index(); }

private:
    Formula(std::string code, AST ast);

    std::string code_;
    AST ast_;
};

}  // namespace solvane::formulae
