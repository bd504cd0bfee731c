/*
 * Builds and reads the flat postfix node array of a formula tree. The Builder appends nodes as the
 * parser reduces and counts the complete subtrees at the end; finish moves the nodes and the name
 * pool into an AST once exactly one subtree remains. Variable names lie back to back in that pool,
 * and each Variable node keeps its offset and length.
 */
#include "core/formulae/ast.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace solvane::formulae {

static_assert(sizeof(AST::Node) == 16, "a node must stay compact: formulas may hold millions of them");

AST::AST(std::vector<Node> nodes, std::string names) : nodes_(std::move(nodes)), names_(std::move(names)) {}

std::string_view AST::variable_name(const Node& node) const noexcept {
    assert(node.kind() == NodeKind::Variable);
    return std::string_view(names_).substr(node.payload_.name_offset, node.name_size_);
}

std::size_t AST::max_substep_index() const noexcept {
    std::size_t largest = 0;
    for (const Node& node : nodes_) {
        if (node.kind() == NodeKind::Substep) largest = std::max(largest, node.substep());
    }
    return largest;
}

void AST::Builder::add_leaf(const Node& leaf) {
    nodes_.push_back(leaf);
    ++complete_subtrees_;
}

void AST::Builder::new_var(std::string_view name) {
    Node leaf{};
    leaf.kind_ = NodeKind::Variable;
    leaf.name_size_ = name.size();
    // The offset is taken before appending, so it marks the name's first byte: with the pool
    // holding "ab", the name "cd" gets offset 2 and size 2.
    leaf.payload_.name_offset = names_.size();
    names_.append(name);
    add_leaf(leaf);
}

void AST::Builder::new_substep(std::size_t id) {
    Node leaf{};
    leaf.kind_ = NodeKind::Substep;
    leaf.payload_.substep = id;
    add_leaf(leaf);
}

void AST::Builder::new_literal(double num) {
    Node leaf{};
    leaf.kind_ = NodeKind::LiteralNumber;
    leaf.payload_.literal = num;
    add_leaf(leaf);
}

void AST::Builder::negate() {
    assert(complete_subtrees_ >= 1);
    // The last subtree ends with the last node, so only that node decides.
    Node& last = nodes_.back();
    switch (last.kind()) {
    case NodeKind::LiteralNumber:
        last.payload_.literal = -last.payload_.literal;
        return;
    case NodeKind::Negation:
        // Its operand is the subtree just before it, complete on its own.
        nodes_.pop_back();
        return;
    default:
        Node node{};
        node.kind_ = NodeKind::Negation;
        nodes_.push_back(node);
    }
}

void AST::Builder::new_binary_operation(BinaryOperator op) {
    assert(complete_subtrees_ >= 2);
    Node node{};
    node.kind_ = NodeKind::BinaryOperation;
    node.operator_ = op;
    nodes_.push_back(node);
    // Two subtrees become one, so the count drops by one.
    --complete_subtrees_;
}

AST AST::Builder::finish() && {
    assert(complete_subtrees_ == 1);
    nodes_.shrink_to_fit();
    names_.shrink_to_fit();
    return AST(std::move(nodes_), std::move(names_));
}

}  // namespace solvane::formulae
