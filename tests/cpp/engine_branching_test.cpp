// Plain and backtracking branching, matrices, and how the backtracking signal travels.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// Index conventions of the fixture's program: what each lower procedure gives.
constexpr ProcedureIndex empty_matrix = 1;  // no row: signals inside backtracking
constexpr ProcedureIndex five = 2;
constexpr ProcedureIndex seven = 3;
constexpr ProcedureIndex titled_m = 4;      // Undefined "m"
constexpr ProcedureIndex probe = 5;         // reads the attribute "probe", which is absent
// Indices handed out by `with` start here, above the fixed ones SetUp adds under 1 to 5, so a
// test's own procedures never replace them.
constexpr ProcedureIndex first_free = 10;

// A quantity predicate with neither bound, which the tests rely on to hold for every demand, so
// its branch is always tried.
Branch<Family> always(ProcedureIndex target) { return {Pred::quantity(std::nullopt, std::nullopt), target}; }
// The tests rely on this predicate, a quantity range from 1.0 to 1.0, failing for the fixture's
// demand, so its branch is skipped and its target is never evaluated.
Branch<Family> never(ProcedureIndex target) { return {Pred::quantity(1.0, 1.0), target}; }

class Branching : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so these five procedures are the only ones present before
    // the test adds its own through `with`.
    void SetUp() override {
        add(program, empty_matrix, P{P::Matrix{}});
        add(program, five, P{P::ReturnConstant{5}});
        add(program, seven, P{P::ReturnConstant{7}});
        add(program, titled_m, P{P::ReturnUndefined{"m"}});
        add(program, probe, P{P::GetAttribute{"probe"}});
    }

    // Adds `procedure` under the next free index and returns the index.
    ProcedureIndex with(P procedure) {
        // Returns the index before incrementing it: the first call gives 10, the second 11, and so
        // on.
        add(program, next, std::move(procedure));
        return next++;
    }
    ProcedureIndex plain(std::vector<Branch<Family>> branches) { return with(P::match_branch(std::move(branches))); }
    ProcedureIndex backtracking(std::vector<Branch<Family>> branches) {
        return with(P::match_backtracking_branch(std::move(branches)));
    }
    ::testing::AssertionResult prices(ProcedureIndex index, const Expected& expected) {
        return gives(program.execute(demand, index), expected);
    }

    Program program;
    // Its attribute reads accumulate over every pricing in one test, so a count checked later
    // includes the earlier evaluations.
    CountingDemand demand;
    ProcedureIndex next = first_free;
};

TEST_F(Branching, AMatrixWithoutARowSendsTheEnclosingBacktrackingToItsNextBranch) {
    // Inside backtracking the row-less matrix moves the search on, and 5 prices; under plain
    // branching, or alone, the matrix's own undefined message is the outcome.
    EXPECT_TRUE(prices(backtracking({always(empty_matrix), always(five)}), Expected::price_of(5)));
    EXPECT_TRUE(prices(plain({always(empty_matrix), always(five)}), Expected::undefined("Not matched row in matrix")));
    EXPECT_TRUE(prices(empty_matrix, Expected::undefined("Not matched row in matrix")));
}

TEST_F(Branching, TheSignalPassesThroughEveryOtherKindOfProcedure) {
    // Each carrier wraps the row-less matrix in one other kind of procedure, which the signal has
    // to cross to reach the backtracking around it.
    const std::vector<P> carriers = {
        P::match_branch({always(empty_matrix)}),
        P{P::SetEnv{{{"x", 1}}, empty_matrix}},
        P{P::SetFallback{{{"x", 1}}, empty_matrix}},
        P{P::Identity{empty_matrix}},
        P{P::Round{2, RoundingMethod::HALF_UP, empty_matrix}},
        P{P::Ceil{empty_matrix}},
        P{P::Floor{empty_matrix}},
        P{P::Formula{formula("#1 + 1"), {empty_matrix}}},
    };
    for (const P& carrier : carriers) {
        const ProcedureIndex carried = with(carrier);
        EXPECT_TRUE(prices(backtracking({always(carried), always(five)}), Expected::price_of(5)))
            << "carrier kind " << carrier.body.index();
    }
}

TEST_F(Branching, AnExhaustedBacktrackingSignalsOnlyInsideAnother) {
    const ProcedureIndex inner = backtracking({always(empty_matrix)});
    // The exhausted inner search signals the outer one, which goes on to 7; with no further
    // branch, or with no outer search at all, the outcome is the undefined message.
    EXPECT_TRUE(prices(backtracking({always(inner), always(seven)}), Expected::price_of(7)));
    EXPECT_TRUE(prices(backtracking({always(inner)}), Expected::undefined("No matching branch")));
    EXPECT_TRUE(prices(inner, Expected::undefined("No matching branch")));
}

TEST_F(Branching, EmptyBranchLists) {
    // Plain and backtracking branching report different messages when they have nothing to try,
    // and an empty backtracking still signals an enclosing one, which then prices 5.
    const ProcedureIndex empty_backtracking = backtracking({});
    EXPECT_TRUE(prices(plain({}), Expected::undefined("No branch matched")));
    EXPECT_TRUE(prices(empty_backtracking, Expected::undefined("No matching branch")));
    EXPECT_TRUE(prices(backtracking({always(empty_backtracking), always(five)}), Expected::price_of(5)));
}

TEST_F(Branching, PlainBranchingNeverSignals) {
    const ProcedureIndex no_match = plain({never(five)});
    // The plain procedure's failure is final rather than a signal, so the later always-true branch
    // to `five` is never reached.
    EXPECT_TRUE(prices(backtracking({always(no_match), always(five)}), Expected::undefined("No branch matched")));
}

TEST_F(Branching, AnUndefinedBranchIsTheOutcomeAndStopsTheSearch) {
    // An Undefined from a chosen branch ends the search in both kinds, so the second branch is
    // never tried.
    EXPECT_TRUE(prices(backtracking({always(titled_m), always(five)}), Expected::undefined("m")));
    EXPECT_TRUE(prices(plain({always(titled_m), always(five)}), Expected::undefined("m")));
}

TEST_F(Branching, OnlyBranchesWhosePredicateHoldsAreTriedAndTestedInOrder) {
    // Walk: `never(probe)` is skipped without running `probe`, the matrix signals, `never(five)`
    // is skipped, and `seven` prices 7; the zero read count shows that the skipped target was
    // never evaluated.
    const ProcedureIndex chosen = backtracking({never(probe), always(empty_matrix), never(five), always(seven)});
    EXPECT_TRUE(prices(chosen, Expected::price_of(7)));
    EXPECT_EQ(demand.reads_of("probe"), 0);

    // Predicates after the first that holds are not tested.
    const ProcedureIndex first_holds = plain({always(five), {Pred::matches_attributes("probe", number(1)), seven}});
    EXPECT_TRUE(prices(first_holds, Expected::price_of(5)));
    EXPECT_EQ(demand.reads_of("probe"), 0);
}

TEST_F(Branching, AFormulaAbandonedByTheSignalEvaluatesNoFurtherOperand) {
    // The first operand signals, so the second, which would read "probe", is never evaluated.
    const ProcedureIndex sum = with(P{P::Formula{formula("#1 + #2"), {empty_matrix, probe}}});
    EXPECT_TRUE(prices(backtracking({always(sum), always(five)}), Expected::price_of(5)));
    EXPECT_EQ(demand.reads_of("probe"), 0);
}

TEST_F(Branching, AnUndefinedOperandDoesNotHideALaterSignal) {
    // "x" is unbound, yet the test expects the search to move on and price 5, so the operand's
    // signal wins over the formula's undefined variable.
    const ProcedureIndex sum = with(P{P::Formula{formula("x + #1"), {empty_matrix}}});
    EXPECT_TRUE(prices(backtracking({always(sum), always(five)}), Expected::price_of(5)));
}

TEST_F(Branching, AnAbandonedBranchLeavesNoBindingBehind) {
    const ProcedureIndex bound_then_failed = with(P{P::SetEnv{{{"x", 1}}, empty_matrix}});
    const ProcedureIndex read_x = with(P{P::GetVariable{"x", 9}});
    // The first branch binds x to 1 before failing, and the second reads its default 9, so the
    // binding did not outlive the abandoned branch.
    EXPECT_TRUE(prices(backtracking({always(bound_then_failed), always(read_x)}), Expected::price_of(9)));
}

// A backtracking branch procedure that has finished, with a price or
// exhausted, no longer encloses what its caller evaluates next.
TEST_F(Branching, ABacktrackingProcedureEnclosesOnlyWhatItEvaluates) {
    const ProcedureIndex finished = backtracking({always(five)});
    const ProcedureIndex exhausted = backtracking({});
    // The finished search prices 5 as operand 1, but the matrix after it lies outside any
    // backtracking, so the matrix's message is the outcome; with an exhausted search as operand 1,
    // that search's message is the outcome instead.
    const ProcedureIndex then_matrix = with(P{P::Formula{formula("#1 + #2"), {finished, empty_matrix}}});
    EXPECT_TRUE(prices(then_matrix, Expected::undefined("Not matched row in matrix")));
    EXPECT_TRUE(prices(with(P{P::Formula{formula("#1 + #2"), {exhausted, empty_matrix}}}),
                       Expected::undefined("No matching branch")));
    // Inside an outer one, the matrix after the finished procedure sends the outer one on.
    EXPECT_TRUE(prices(backtracking({always(then_matrix), always(seven)}), Expected::price_of(7)));
}

TEST_F(Branching, AnAbandonedBranchLeavesTheFormulaAroundItIntact) {
    const ProcedureIndex read_x = with(P{P::GetVariable{"x", 9}});
    const ProcedureIndex bound_then_failed = with(P{P::SetEnv{{{"x", 1}}, empty_matrix}});
    // Trace: the first branch's 5 * #1 is dropped when its operand signals, the second branch
    // reads x's default 9, and the outer formula still gives 100 + 9 = 109.
    const ProcedureIndex abandoned = with(P{P::Formula{formula("5 * #1"), {bound_then_failed}}});
    const ProcedureIndex search = backtracking({always(abandoned), always(read_x)});
    EXPECT_TRUE(prices(with(P{P::Formula{formula("100 + #1"), {search}}}), Expected::price_of(109)));

    // The bindings of a branch that priced end with it too.
    const ProcedureIndex bound = with(P{P::SetEnv{{{"x", 1}}, read_x}});
    // The single-branch search binds x to 1 and prices 1, then the second operand reads the
    // default 9 outside it: 1 * 10 + 9 = 19.
    EXPECT_TRUE(prices(with(P{P::Formula{formula("#1 * 10 + #2"), {backtracking({always(bound)}), read_x}}}),
                       Expected::price_of(19)));
}

TEST_F(Branching, ABacktrackingPredicateIsTestedOnlyOnceTheBranchesBeforeItAreDone) {
    demand.attributes = {{"p1", number(1)}, {"a", number(1)}, {"p2", number(1)}, {"b", number(2)}};
    const ProcedureIndex read_a = with(P{P::GetAttribute{"a"}});
    const ProcedureIndex read_b = with(P{P::GetAttribute{"b"}});
    const ProcedureIndex a_then_fail = with(P{P::Formula{formula("#1 + #2"), {read_a, empty_matrix}}});
    const ProcedureIndex search = backtracking({{Pred::matches_attributes("p1", number(1)), a_then_fail},
                                                {Pred::matches_attributes("p2", number(1)), read_b}});
    EXPECT_TRUE(prices(search, Expected::price_of(2)));
    // "p2" is read only after "a", that is, after the first branch's target has run and signalled,
    // and the price 2 comes from "b".
    EXPECT_EQ(demand.read_order, (std::vector<std::string>{"p1", "a", "p2", "b"}));
}

// A demand attribute holds the condition's subject; rows are tried in order.
class Matrices : public Branching {
protected:
    static Cell condition(Cond::QuantityInRange range) { return Cell{Cell::Condition{Cond{range}}}; }
    static Cell variable(std::string name, double value) { return Cell{Cell::Variable{std::move(name), value}}; }
    static Cell fallback(std::string name, double value) { return Cell{Cell::Default{std::move(name), value}}; }
    ProcedureIndex matrix(std::vector<Row> rows) { return with(P{P::Matrix{std::move(rows)}}); }
    // The matrix under a SetEnv binding `bindings`.
    ProcedureIndex within(VariableMap bindings, ProcedureIndex procedure) {
        return with(P{P::SetEnv{std::move(bindings), procedure}});
    }
};

TEST_F(Matrices, TheFirstRowWhoseConditionsAllHoldPrices) {
    // With amount 5 the test expects the third row's 3.0, so the first row's {0, 5} and the second
    // row's second cell must fail: 5 lies outside {0, 5} and inside {5, 6}.
    demand.amount = 5;
    EXPECT_TRUE(prices(matrix({Row{{condition({0, 5})}, 1.0}, Row{{condition({5, 10}), condition({0, 5})}, 2.0},
                               Row{{condition({5, 6})}, 3.0}}),
                       Expected::price_of(3.0)));
    // A row with no cells holds for any demand, so it prices once the row before it fails.
    EXPECT_TRUE(prices(matrix({Row{{condition({0, 1})}, 1.0}, Row{{}, 2.0}}), Expected::price_of(2.0)));
}

TEST_F(Matrices, AskTheDemandForEachAttributeOncePerEvaluationAndOnlyWhenTested) {
    auto zone_is = [](double zone) { return Cell{Cell::Condition{Cond{Cond::AttributeIs{"zone", number(zone)}}}}; };
    auto size_is = [](double size) { return Cell{Cell::Condition{Cond{Cond::AttributeIs{"size", number(size)}}}}; };
    demand.attributes = {{"zone", number(3)}, {"size", number(1)}};
    const ProcedureIndex zones = matrix({Row{{zone_is(1), size_is(1)}, 1.0}, Row{{zone_is(2), size_is(1)}, 2.0},
                                         Row{{zone_is(3), size_is(1)}, 3.0}, Row{{size_is(2)}, 4.0}});
    EXPECT_TRUE(prices(zones, Expected::price_of(3.0)));
    EXPECT_TRUE(prices(zones, Expected::price_of(3.0)));
    // In each evaluation three rows test "zone" and one tests "size", yet each attribute is read
    // once per evaluation: two evaluations give 2.
    EXPECT_EQ(demand.reads_of("zone"), 2);
    EXPECT_EQ(demand.reads_of("size"), 2);

    demand.attributes.erase("zone");
    EXPECT_TRUE(prices(zones, Expected::undefined("Not matched row in matrix")));
    // With "zone" gone every zone cell fails, the fourth row fails on size 1 against 2, and each
    // attribute is read once more, giving 3.
    EXPECT_EQ(demand.reads_of("zone"), 3);
    EXPECT_EQ(demand.reads_of("size"), 3);

    // The cell-less first row prices 5 before any zone cell is tested, so the zone count stays at
    // 3.
    EXPECT_TRUE(prices(matrix({Row{{}, 5.0}, Row{{zone_is(1)}, 1.0}}), Expected::price_of(5.0)));
    EXPECT_EQ(demand.reads_of("zone"), 3);
}

TEST_F(Matrices, ALaterVariableCellOfTheSameNameWins) {
    EXPECT_TRUE(prices(matrix({Row{{variable("x", 1), variable("x", 2)}, formula("x")}}), Expected::price_of(2)));
    EXPECT_TRUE(prices(matrix({Row{{fallback("x", 1), fallback("x", 2)}, formula("x")}}), Expected::price_of(2)));
}

TEST_F(Matrices, RowVariablesOverrideTheFrameWhichOverridesRowDefaults) {
    // Traces: the frame's 1 beats the row default 3; the row variable 2 beats the frame; with no
    // frame the default 3 applies; last, variable a = 1 beats the frame's 5 and the frame's b = 7
    // beats the default 2, giving 8.
    EXPECT_TRUE(prices(within({{"y", 1}}, matrix({Row{{fallback("y", 3)}, formula("y")}})), Expected::price_of(1)));
    EXPECT_TRUE(prices(within({{"y", 1}}, matrix({Row{{fallback("y", 3), variable("y", 2)}, formula("y")}})),
                       Expected::price_of(2)));
    EXPECT_TRUE(prices(matrix({Row{{fallback("y", 3)}, formula("y")}}), Expected::price_of(3)));
    EXPECT_TRUE(prices(within({{"a", 5}, {"b", 7}}, matrix({Row{{variable("a", 1), fallback("b", 2)}, formula("a + b")}})),
                       Expected::price_of(8)));
}

TEST_F(Matrices, ARowsBindingsEndWithTheRow) {
    const ProcedureIndex bound_row = matrix({Row{{variable("x", 1)}, formula("x")}});
    const ProcedureIndex read_x = with(P{P::GetVariable{"x", 9}});
    // The row binds x to 1 and prices 1, then the second operand reads the default 9: 1 * 10 + 9 =
    // 19.
    EXPECT_TRUE(prices(with(P{P::Formula{formula("#1 * 10 + #2"), {bound_row, read_x}}}), Expected::price_of(19)));
}

TEST_F(Matrices, AnUndefinedRowFormulaIsTheOutcomeEvenInsideBacktracking) {
    // The first row's formula is undefined for the unbound z; that outcome is final, so the second
    // row is not tried and no signal reaches the backtracking around it.
    const ProcedureIndex unbound = matrix({Row{{}, formula("z + 1")}, Row{{}, 2.0}});
    EXPECT_TRUE(prices(unbound, Expected::undefined("Varible z is missing")));
    EXPECT_TRUE(prices(backtracking({always(unbound), always(five)}), Expected::undefined("Varible z is missing")));
}

TEST_F(Matrices, ARowFormulaHasNoSubProcedures) {
    // "#1" names a sub-procedure, and a row formula has none, so evaluation gives the index error.
    EXPECT_TRUE(prices(matrix({Row{{}, formula("#1")}}), Expected::undefined("IndexError 1")));
}

}  // namespace
}  // namespace solvane::engine_test
