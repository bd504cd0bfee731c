// Building procedure tables: which procedures a table accepts, in which order
// it reports what it refuses, and copies.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// A leaf procedure that prices to `value` for any demand and names no other procedure, so a table
// accepts it under any free index.
P constant(double value) { return P{P::ReturnConstant{value}}; }
// Sub-procedures are checked in the order of `procedures`, not the order in which #n appears in
// `code`. #n picks the n-th listed procedure, as procedure 5 in AllKinds shows.
P formula_over(std::string_view code, std::vector<ProcedureIndex> procedures) {
    return P{P::Formula{formula(code), std::move(procedures)}};
}
// Every branch accepts quantities from 0 up with no upper bound, and the targets keep their order,
// which is the order in which a table looks them up.
std::vector<Branch<Family>> branches_to(std::vector<ProcedureIndex> targets) {
    std::vector<Branch<Family>> branches;
    for (ProcedureIndex target : targets) branches.push_back({Pred::quantity(0.0, std::nullopt), target});
    return branches;
}

// One refused addition: `present` is filled first, then `procedure()` is added under `index` and
// must fail with exactly `expected`.
struct RefusalCase {
    const char* name;
    std::vector<ProcedureIndex> present;  // each holds a constant
    ProcedureIndex index;
    std::function<P()> procedure;
    VMError expected;
};

class TableRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TableRefusal, ReportsTheFirstMissingProcedureBeforeATakenIndex) {
    const RefusalCase& c = GetParam();
    Program program;
    // Each prefilled index prices to its own number, so a taken index that still prices to that
    // number shows the refused addition left it alone.
    for (ProcedureIndex index : c.present) add(program, index, constant(static_cast<double>(index)));

    auto added = program.add_procedure(c.index, c.procedure());

    ASSERT_TRUE(std::holds_alternative<VMError>(added));
    EXPECT_EQ(std::get<VMError>(added), c.expected);
    // The table is as it was: what was stored under the index still prices.
    if (std::ranges::find(c.present, c.index) != c.present.end()) {
        EXPECT_TRUE(gives(program.execute(Demand{}, c.index), Expected::price_of(static_cast<double>(c.index))));
    } else {
        EXPECT_TRUE(gives(program.execute(Demand{}, c.index), Expected::undefined("An error occurred")));
    }
}

// In branch_order, target 7 is checked before 2, so 7 is reported. In missing_before_duplicate,
// index 4 is taken, yet the absent 8 is reported instead. own_index_absent shows that a procedure
// cannot name the index it is being added under.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRefusal,
    ::testing::Values(
        RefusalCase{"formula_list_order", {1}, 10, [] { return formula_over("#2 + #1", {3, 1}); },
                    VMError::missing_procedure(3)},
        RefusalCase{"formula_list_not_text_order", {9}, 10, [] { return formula_over("#2 + #1", {1, 9}); },
                    VMError::missing_procedure(1)},
        RefusalCase{"branch_order", {}, 10, [] { return P::match_branch(branches_to({7, 2})); },
                    VMError::missing_procedure(7)},
        RefusalCase{"backtracking_branch_order", {5}, 10,
                    [] {
                        // The targets are 5, 7, then the otherwise branch to 5. With only 5
                        // present, 7 is the first absent one, and naming 5 twice is not refused.
                        auto branches = branches_to({5, 7});
                        branches.push_back({Pred::otherwise(), 5});
                        return P::match_backtracking_branch(std::move(branches));
                    },
                    VMError::missing_procedure(7)},
        RefusalCase{"own_index_absent", {}, 5, [] { return P{P::Identity{5}}; }, VMError::missing_procedure(5)},
        RefusalCase{"own_index_present", {5}, 5, [] { return P{P::Identity{5}}; }, VMError::duplicated_procedure(5)},
        RefusalCase{"missing_before_duplicate", {4}, 4, [] { return P{P::SetEnv{{{"x", 1.0}}, 8}}; },
                    VMError::missing_procedure(8)},
        RefusalCase{"round", {}, 1, [] { return P{P::Round{2, RoundingMethod::UP, 3}}; },
                    VMError::missing_procedure(3)},
        RefusalCase{"ceil", {}, 1, [] { return P{P::Ceil{3}}; }, VMError::missing_procedure(3)},
        RefusalCase{"floor", {}, 1, [] { return P{P::Floor{3}}; }, VMError::missing_procedure(3)},
        RefusalCase{"fallback", {}, 1, [] { return P{P::SetFallback{{{"x", 1.0}}, 3}}; },
                    VMError::missing_procedure(3)},
        RefusalCase{"taken_by_a_leaf", {7}, 7, [] { return constant(5.0); }, VMError::duplicated_procedure(7)}),
    [](const auto& info) { return std::string(info.param.name); });

// A kind of procedure that does not state which procedures it names cannot
// be checked against a table, so it is not a kind of procedure at all.
struct NamesNothingItStates {
    ProcedureIndex procedure;
};
// Holding a ProcedureIndex member is not enough to satisfy NamesItsProcedures.
static_assert(!NamesItsProcedures<NamesNothingItStates>);

// None of these names another procedure, so even an empty table takes each one. A successful
// addition returns the index it was stored under, here 42.
TEST(Table, AcceptsProceduresNamingNothingInAnEmptyTable) {
    for (auto make : std::vector<std::function<P()>>{
             [] { return constant(1.0); },
             [] { return P{P::Matrix{}}; },
             [] { return formula_over("1 + 2", {}); },
             [] { return formula_over("#3", {}); },  // references are checked when evaluated
             [] { return P::match_branch({}); },
             [] { return P::match_backtracking_branch({}); },
         }) {
        Program program;
        EXPECT_EQ(std::get<ProcedureIndex>(program.add_procedure(42, make())), 42u);
    }
}

TEST(Table, PricingAnIndexWithNothingStoredIsAnEngineError) {
    Program program;
    EXPECT_TRUE(gives(program.execute(Demand{}, 0), Expected::undefined("An error occurred")));
}

// Capacities from 0 to the largest size_t each give an empty table that still accepts index 0 and
// prices it, so even a capacity of 0 does not refuse that index.
TEST(Table, CapacityIsOnlyAHint) {
    for (std::size_t capacity : {std::size_t{0}, std::size_t{1000}, std::numeric_limits<std::size_t>::max()}) {
        Program program = Program::with_capacity(capacity);
        EXPECT_TRUE(gives(program.execute(Demand{}, 0), Expected::undefined("An error occurred")));
        add(program, 0, constant(3.0));
        EXPECT_TRUE(gives(program.execute(Demand{}, 0), Expected::price_of(3.0)));
    }
}

// After clone, additions to either table stay out of the other: 3 is absent from the copy and 4
// from the source, while the copy's 4 reaches the cloned constant at 1.
TEST(Table, CopiesShareNothing) {
    Program source;
    add(source, 1, constant(1.0));
    // The name is long enough that its text cannot sit inside the string object itself, so the
    // message checked below must come from text the copy holds.
    add(source, 2, P{P::GetAttribute{"a name long enough to live on the heap"}});
    Program copy = source.clone();
    add(source, 3, constant(3.0));
    add(copy, 4, P{P::Identity{1}});

    EXPECT_TRUE(gives(copy.execute(Demand{}, 3), Expected::undefined("An error occurred")));
    EXPECT_TRUE(gives(source.execute(Demand{}, 4), Expected::undefined("An error occurred")));
    EXPECT_TRUE(gives(copy.execute(Demand{}, 4), Expected::price_of(1.0)));

    // The copy's texts are its own.
    ProcessResult missing = copy.execute(Demand{}, 2);
    // Assigning an empty program destroys the source's procedures, yet the result already computed
    // from the copy must still carry the full message.
    source = Program{};
    EXPECT_TRUE(gives(missing, Expected::undefined("Missing attribute a name long enough to live on the heap")));
}

// One program with every kind of procedure, priced for a few demands.
class AllKinds : public ::testing::Test {
protected:
    // Procedure 14 splits on quantity up to 1000. Procedure 13 tries validity days 0 to 10, then
    // kind x, then the undefined "closed". Path 11 binds rate before flooring, while path 8 ceils
    // with only the fallback rate.
    void SetUp() override {
        add(program, 1, constant(2.0));
        add(program, 2, P{P::ReturnUndefined{"closed"}});
        add(program, 3, P{P::GetAttribute{"size"}});
        add(program, 4, P{P::GetVariable{"rate", 1.0}});
        // #1, #2 and #3 are the listed procedures 3, 4 and 1 in that order, not procedures 1 to 3.
        add(program, 5, formula_over("#1 * #2 * #3", {3, 4, 1}));  // size * rate * 2
        // When rate is unbound, the fallback 1.5 wins over GetVariable's default 1.0. kind_x gives
        // ceil(3.3) = 4, where 1.0 would give ceil(2.2) = 3.
        add(program, 6, P{P::SetFallback{{{"rate", 1.5}}, 5}});
        add(program, 7, P{P::Round{1, RoundingMethod::HALF_UP, 6}});
        add(program, 8, P{P::Ceil{7}});
        add(program, 9, P{P::Floor{7}});
        // A bound value wins over the fallback. huge gives 7 * 0.25 * 2 = 3.5, floored to 3, where
        // 1.5 would give 21.
        add(program, 10, P{P::SetEnv{{{"rate", 0.25}}, 9}});
        add(program, 11, P{P::Identity{10}});
        // The row matches quantities from 10 to 100 and supplies k with default 0.5, so its
        // formula gives 0.5 * 100 = 50.
        Row discounted{{Cell{Cell::Condition{Cond{Cond::QuantityInRange{10.0, 100.0}}}}, Cell{Cell::Variable{"k", 0.5}}},
                       formula("k * 100")};
        add(program, 12, P{P::Matrix{{std::move(discounted)}}});
        add(program, 13, P::match_backtracking_branch({{Pred::validity(Day{0}, Day{10}), 12},
                                                      {Pred::matches_attributes("kind", text("x")), 8},
                                                      {Pred::otherwise(), 2}}));
        add(program, 14, P::match_branch({{Pred::quantity(std::nullopt, 1000.0), 13}, {Pred::otherwise(), 11}}));
    }

    Program program;
};

TEST_F(AllKinds, PricesThroughEveryKind) {
    const Demand in_matrix = Demand().dated(3).of_quantity(20.0);
    // Quantity 20 is within 14's bound, day 3 lies in 13's validity range, and the row's quantity
    // range holds 20, giving 50.
    EXPECT_TRUE(gives(program.execute(in_matrix, 14), Expected::price_of(50.0)));

    const Demand kind_x = Demand().dated(30).of_quantity(20.0).with("kind", text("x")).with("size", number(1.1));
    EXPECT_TRUE(gives(program.execute(kind_x, 14), Expected::price_of(4.0)));  // ceil(round(1.1 * 1.5 * 2, 1))

    const Demand no_branch = Demand().dated(30).of_quantity(20.0);
    // Day 30 misses the validity range and no kind attribute is set, so only the otherwise branch
    // to 2 matches.
    EXPECT_TRUE(gives(program.execute(no_branch, 14), Expected::undefined("closed")));

    const Demand huge = Demand().of_quantity(5000.0).with("size", number(7.0));
    EXPECT_TRUE(gives(program.execute(huge, 14), Expected::price_of(3.0)));  // floor(round(7 * 0.25 * 2, 1))
}

}  // namespace
}  // namespace solvane::engine_test
