/*
 * Checks the trees Formula::from_code builds: the largest reference index, the postfix node list,
 * how unary minus folds in the parser and in AST::Builder, and that a copy outlives its source. It
 * also checks that formulas millions of nodes long or deep parse, copy, measure and are destroyed
 * without overflowing the stack.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "core/formulae/ast.hpp"
#include "formula_text.hpp"

namespace solvane::formulae {
namespace {

using test_support::formula_text;
using test_support::same_tree;

Formula parsed(const std::string& code) {
    FormulaOrError outcome = Formula::from_code(code);
    // The error is cut to 200 characters because deep cases echo inputs of millions of characters.
    // std::get then throws, which fails the test.
    if (const auto* error = std::get_if<std::string>(&outcome)) ADD_FAILURE() << error->substr(0, 200);
    return std::get<Formula>(std::move(outcome));
}

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

struct SubstepCase {
    std::string code;
    std::size_t max_substep_index;
};

class FormulaMaxSubstep : public testing::TestWithParam<SubstepCase> {};

TEST_P(FormulaMaxSubstep, IsTheLargestReferenceWritten) {
    EXPECT_EQ(parsed(GetParam().code).max_substep_index(), GetParam().max_substep_index);
}

// $ references count like # ones, a formula without references gives 0, and a repeated #1 gives 1,
// so the value is a maximum, not a count.
INSTANTIATE_TEST_SUITE_P(Formulas, FormulaMaxSubstep,
                         testing::Values(SubstepCase{"#3 + $7*2", 7}, SubstepCase{"x + 1", 0}, SubstepCase{"-#4", 4},
                                         SubstepCase{"$2 * (#11 - --#5)", 11}, SubstepCase{"#1 + #1", 1}));

TEST(FormulaTree, KeepsEveryReferenceAsItsOwnNode) {
    const Formula formula = parsed("#1 + #1");
    const auto nodes = formula.ast().postfix();
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].kind(), NodeKind::Substep);
    EXPECT_EQ(nodes[1].kind(), NodeKind::Substep);
    EXPECT_EQ(nodes[2].binary_operator(), BinaryOperator::Add);
}

// Only a negation's operand may be cancelled: the subtrees before it stay.
TEST(FormulaTree, CancelsNegationsInsideLargerTrees) {
    // --(b - c) cancels to its operand, three nested negations of #2 leave one, and the negation
    // of the quoted name stays.
    EXPECT_EQ(formula_text(parsed("a * --(b - c) + -(-(-#2)) / -'x y'").ast()), "((a * (b - c)) + (-#2 / -'x y'))");
}

// Negating infinity folds into the literal, printed -1e999. x negated three times keeps one
// negation, and the negation over the division stays a node of its own.
TEST(FormulaTree, BuilderFoldsUnaryMinusOnlyIntoLiteralsAndNegations) {
    AST::Builder builder;
    builder.new_literal(std::numeric_limits<double>::infinity());
    builder.negate();
    builder.new_var("x");
    builder.negate();
    builder.negate();
    builder.negate();
    builder.new_binary_operation(BinaryOperator::Div);
    builder.negate();
    EXPECT_EQ(formula_text(std::move(builder).finish()), "-(-1e999 / -x)");
}

TEST(Formula, CopyIsIndependentOfItsSource) {
    std::optional<Formula> source = parsed("'unit price' * #2 - -1.5");
    const Formula copy = *source;
    const std::string text = formula_text(source->ast());
    source.reset();
    EXPECT_EQ(copy.code(), "'unit price' * #2 - -1.5");
    EXPECT_EQ(formula_text(copy.ast()), text);
    EXPECT_EQ(copy.max_substep_index(), 2u);
}

// Nothing may recurse on a formula's shape: these would exhaust the stack.
struct DeepCase {
    std::string name;
    std::string code;
    std::size_t nodes;
    std::size_t max_substep_index;
};

void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }

class DeepFormula : public testing::TestWithParam<DeepCase> {};

// The source is destroyed before the copy is measured, so copying the deep tree and destroying it
// are both exercised.
TEST_P(DeepFormula, ParsesCopiesMeasuresAndDropsWithoutRecursion) {
    std::optional<Formula> formula = parsed(GetParam().code);
    ASSERT_EQ(formula->ast().postfix().size(), GetParam().nodes);
    const Formula copy = *formula;
    formula.reset();
    EXPECT_EQ(copy.max_substep_index(), GetParam().max_substep_index);
    EXPECT_EQ(copy.ast().postfix().size(), GetParam().nodes);
}

constexpr std::size_t million = 1'000'000;
constexpr std::size_t hundred_thousand = 100'000;

// A million "1+" give a million literals, a million additions and #9. Each "(#1-" adds a reference
// and a subtraction. 100,000 minus signs cancel to x, and one more leaves a negation of #4. An
// even count of negated parentheses leaves x*y as 3 nodes.
INSTANTIATE_TEST_SUITE_P(
    Formulas, DeepFormula,
    testing::Values(DeepCase{"MillionOperatorChain", repeated("1+", million) + "#9", 2 * million + 1, 9},
                    DeepCase{"NestedParentheses", repeated("(", hundred_thousand) + "#3" + repeated(")", hundred_thousand), 1, 3},
                    DeepCase{"NestedRightOperands", repeated("(#1-", hundred_thousand) + "x" + repeated(")", hundred_thousand),
                             2 * hundred_thousand + 1, 1},
                    DeepCase{"EvenUnaryMinusChain", repeated("-", hundred_thousand) + "x", 1, 0},
                    DeepCase{"OddUnaryMinusChain", repeated("-", hundred_thousand + 1) + "#4", 2, 4},
                    DeepCase{"NegatedParentheses", repeated("-(", hundred_thousand) + "x*y" + repeated(")", hundred_thousand), 3, 0}),
    [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

}  // namespace
}  // namespace solvane::formulae
