// Formula procedures: variables, sub-procedure references, and their messages.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// Sub-procedures the formulas refer to: #1 reads the attribute "probe" (a
// counted read), #2 reads the variable x (default 4).
class Formulas : public ::testing::Test {
protected:
    // Runs before each test, so every formula can refer to sub-procedures 1 and 2. Formulas added
    // by price start at index 10, clear of these and of the 3 to 5 that one test adds.
    void SetUp() override {
        add(program, 1, P{P::GetAttribute{"probe"}});
        add(program, 2, P{P::GetVariable{"x", 4}});
    }

    // Adds the formula at `next` and a SetEnv at `next + 1` that binds `bindings` around it, then
    // executes the SetEnv. For example, the first call puts the formula at 10 and the SetEnv at
    // 11, sets `next` to 12 and executes 11. `procedures` lists program indexes that the formula's
    // references #1, #2, … point to, in that order.
    ProcessResult price(std::string_view code, std::vector<ProcedureIndex> procedures, VariableMap bindings = {}) {
        add(program, next, P{P::Formula{formula(code), std::move(procedures)}});
        add(program, next + 1, P{P::SetEnv{std::move(bindings), next}});
        next += 2;
        return program.execute(demand, next - 1);
    }

    Program program;
    CountingDemand demand;
    // Advances by 2 on each call to price, so the formulas of one test never reuse an index.
    ProcedureIndex next = 10;
};

TEST_F(Formulas, MissingVariablesAreNamedAsWritten) {
    // Single and double quotes both delimit a name with a space, and the message reports the name
    // without its quotes. With two missing variables, the message names the first in text order.
    EXPECT_TRUE(gives(price("x + 1", {}), Expected::undefined("Varible x is missing")));
    EXPECT_TRUE(gives(price("'unit price' * 2", {}), Expected::undefined("Varible unit price is missing")));
    EXPECT_TRUE(gives(price("\"unit price\" * 2", {}, {{"unit price", 3}}), Expected::price_of(6)));
    EXPECT_TRUE(gives(price("-x", {}), Expected::undefined("Varible x is missing")));
    EXPECT_TRUE(gives(price("x + y", {}), Expected::undefined("Varible x is missing")));
    EXPECT_TRUE(gives(price("x + y", {}, {{"x", 1}}), Expected::undefined("Varible y is missing")));
}

TEST_F(Formulas, TheRightOperandIsEvaluatedAfterAnUndefinedLeftOne) {
    // The message names y, yet the probe count shows that #1 still ran after the undefined left
    // operand.
    EXPECT_TRUE(gives(price("y + #1", {1}), Expected::undefined("Varible y is missing")));
    EXPECT_EQ(demand.reads_of("probe"), 1);
}

TEST_F(Formulas, SubProceduresRunInTheOrderOfTheTextLeftBeforeRight) {
    add(program, 3, P{P::GetAttribute{"a"}});
    add(program, 4, P{P::GetAttribute{"b"}});
    add(program, 5, P{P::GetAttribute{"c"}});
    // A reference numbers the formula's own list, not the program: #1 is procedure 3 (a), #2 is
    // procedure 4 (b), #3 is procedure 5 (c). The read order b, a, c, b follows the text, and the
    // result is the failure of the first operand.
    EXPECT_TRUE(gives(price("#2 * -#1 - (#3 / #2)", {3, 4, 5}), Expected::undefined("Missing attribute b")));
    EXPECT_EQ(demand.read_order, (std::vector<std::string>{"b", "a", "c", "b"}));
}

TEST_F(Formulas, AReferenceBeyondTheListIsAnIndexError) {
    // `$3` is checked against the list like `#3`, and a reference number may have several digits,
    // as #12 shows. None of these formulas names #1, so the probe count of 0 shows that a listed
    // but unreferenced sub-procedure does not run.
    EXPECT_TRUE(gives(price("#3", {1, 2}), Expected::undefined("IndexError 3")));
    EXPECT_TRUE(gives(price("$3", {1, 2}), Expected::undefined("IndexError 3")));
    EXPECT_TRUE(gives(price("#2 * 10 + #12", {1, 2}), Expected::undefined("IndexError 12")));
    EXPECT_EQ(demand.reads_of("probe"), 0);
}

TEST_F(Formulas, EveryReferenceEvaluatesItsSubProcedureInTheSameFrame) {
    // The binding x = 3 from SetEnv overrides the default 4 that GetVariable would use, and both
    // references see it: 3 * 3 = 9.
    EXPECT_TRUE(gives(price("#2 * #2", {1, 2}, {{"x", 3}}), Expected::price_of(9)));
    EXPECT_TRUE(gives(price("#1 * #1", {1}), Expected::undefined("Missing attribute probe")));
    // Both references read the probe, even though the first read is already undefined, so each
    // reference runs its sub-procedure again.
    EXPECT_EQ(demand.reads_of("probe"), 2);
}

TEST_F(Formulas, ArithmeticFollowsResults) {
    // IEEE arithmetic stands: 1 / 0 is +infinity and -(1 - 1) is -0.0. With x = 2, 3 * 2 / 4 = 1.5
    // binds before the subtraction, so the result is 2 - 1.5 = 0.5.
    EXPECT_TRUE(gives(price("1 / 0", {}), Expected::price_of(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(gives(price("-(x - x)", {}, {{"x", 1}}), Expected::price_of(-0.0)));
    EXPECT_TRUE(gives(price("2 - 3 * x / 4", {}, {{"x", 2}}), Expected::price_of(0.5)));
}

// A family whose formula variables live under a prefixed key.
struct PrefixingFamily : Family {
    // Maps a formula variable x to the key v_x. GetVariable and SetEnv keys are not passed through
    // it.
    static std::string resolve_variable_name(std::string_view name) { return "v_" + std::string(name); }
};

TEST(FormulaVariables, AreLookedUpUnderTheFamilysKeyButReportedAsWritten) {
    using PP = Procedure<PrefixingFamily>;
    VM<PrefixingFamily> program;
    ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(program.add_procedure(1, PP{PP::Formula{formula("x"), {}}})));
    ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(program.add_procedure(2, PP{PP::GetVariable{"x", -1}})));
    ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(
        program.add_procedure(3, PP{PP::Formula{formula("#1 * 10 + #2"), {1, 2}}})));
    // Procedure 3 runs with v_x = 2: #1 reads v_x and gives 2, while #2 looks for x, misses, and
    // takes its default -1. So 2 * 10 + (-1) = 19.
    ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(program.add_procedure(4, PP{PP::SetEnv{{{"v_x", 2}}, 3}})));
    // This binds x itself, which the formula does not look up. The message still names x as it is
    // written in the formula.
    ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(program.add_procedure(5, PP{PP::SetEnv{{{"x", 2}}, 1}})));

    // A matrix row's cells bind their names as given, as SetEnv does.
    using Cell = MatrixCell<PrefixingFamily>;
    // The row binds x = 2 and, by default, v_x = 3. The row formula "x" resolves to v_x, so the
    // matrix prices 3.
    MatrixRow<PrefixingFamily> row{{Cell{Cell::Variable{"x", 2}}, Cell{Cell::Default{"v_x", 3}}}, formula("x")};
    ASSERT_TRUE(std::holds_alternative<ProcedureIndex>(program.add_procedure(6, PP{PP::Matrix{{std::move(row)}}})));

    // The formula finds v_x; GetVariable looks for x itself and falls back.
    EXPECT_TRUE(gives(program.execute(Demand(), 4), Expected::price_of(19)));
    EXPECT_TRUE(gives(program.execute(Demand(), 5), Expected::undefined("Varible x is missing")));
    EXPECT_TRUE(gives(program.execute(Demand(), 6), Expected::price_of(3)));
}

}  // namespace
}  // namespace solvane::engine_test
