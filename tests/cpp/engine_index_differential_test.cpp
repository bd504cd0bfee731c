// Long matrices and branch lists, which the engine indexes by the value of an
// attribute, priced by the engine and by the reference model, which tests
// every row and branch in turn: the same outcomes for every demand. The lists
// draw their keys from a few values (NaN and -0.0 among them, numbers and
// texts mixed) and have rows without the key, rows testing it twice, rows
// testing a rival attribute and rows with other conditions; demands lack the
// key now and then.
//
// SOLVANE_INDEX_CASES sets how many (program, entry, demand) cases to run,
// for a long run by hand; the default keeps the suite fast.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine_reference_model.hpp"
#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::uint64_t case_count() {
    const char* setting = std::getenv("SOLVANE_INDEX_CASES");
    return setting != nullptr ? std::strtoull(setting, nullptr, 10) : 200000;
}

// Draws keyed lists and demands. Each list draws its keys from a pool of
// `spread` values, few or many, so that buckets are long or short.
class RandomKeyedLists {
public:
    explicit RandomKeyedLists(std::uint64_t seed) : generator_(seed) {}

    int below(int bound) { return static_cast<int>(generator_() % static_cast<unsigned>(bound)); }
    bool one_in(int chances) { return below(chances) == 0; }

    void new_spread() {
        static constexpr int spreads[] = {3, 8, 40};
        spread_ = spreads[below(3)];
    }

    // Mostly long enough to be indexed, now and then too short.
    int list_length() { return one_in(6) ? below(14) : 12 + below(180); }

    // A matrix whose row i prices `first_price + i`, so that the row chosen shows.
    P matrix(int rows, double first_price) {
        std::vector<Row> drawn;
        for (int row = 0; row < rows; ++row) {
            std::vector<Cell> cells;
            if (!one_in(5)) cells.push_back(condition(Cond{Cond::AttributeIs{"k", key()}}));
            if (one_in(8)) cells.push_back(condition(Cond{Cond::AttributeIs{"k", key()}}));
            if (one_in(5)) cells.push_back(condition(Cond{Cond::AttributeIs{"j", key()}}));
            if (one_in(3)) cells.push_back(condition(quantity_range()));
            if (one_in(10)) cells.push_back(condition(Cond{Cond::AttributeInRange{"k", key(), key()}}));
            std::shuffle(cells.begin(), cells.end(), generator_);
            const double price = first_price + row;
            if (one_in(10)) {
                cells.push_back(Cell{Cell::Variable{"x", price}});
                drawn.push_back(Row{std::move(cells), formula("x")});
            } else {
                drawn.push_back(Row{std::move(cells), price});
            }
        }
        return P{P::Matrix{std::move(drawn)}};
    }

    // Branches to the procedures `targets`, drawn in turn.
    std::vector<Branch<Family>> branches(int count, const std::vector<ProcedureIndex>& targets) {
        std::vector<Branch<Family>> drawn;
        for (int branch = 0; branch < count; ++branch) {
            drawn.push_back({predicate(), targets[below(static_cast<int>(targets.size()))]});
        }
        return drawn;
    }

    Demand demand() {
        Demand demand = Demand().of_quantity(below(5));
        if (!one_in(6)) demand = std::move(demand).with("k", key());
        if (one_in(2)) demand = std::move(demand).with("j", key());
        return demand;
    }

private:
    static Cell condition(Cond condition) { return Cell{Cell::Condition{std::move(condition)}}; }

    Value key() {
        switch (below(12)) {
        case 0: return number(nan);
        case 1: return number(-0.0);
        case 2: return text("0");
        case 3: return text(std::string(1, static_cast<char>('a' + below(3))));
        default: return number(below(spread_));
        }
    }

    Cond quantity_range() {
        const int lower = below(4);
        return Cond{Cond::QuantityInRange{static_cast<double>(lower), static_cast<double>(lower + 1 + below(3))}};
    }

    Pred predicate() {
        switch (below(20)) {
        case 0: return Pred::otherwise();
        case 1: case 2: return Pred::matches_attributes("j", key());
        case 3: return Pred::quantity(below(3), std::nullopt);
        case 4: return Pred::attribute_in_range("k", key(), std::nullopt);
        default: return Pred::matches_attributes("k", key());
        }
    }

    std::mt19937_64 generator_;
    int spread_ = 8;
};

// Procedure numbering of a drawn program.
constexpr ProcedureIndex constants = 64;  // 0 to 63 price 1000 to 1063
constexpr ProcedureIndex big_matrix = 64, other_matrix = 65, small_matrix = 66, empty_matrix = 67;
constexpr ProcedureIndex plain_list = 68, inner_backtracking = 69, outer_backtracking = 70;
constexpr ProcedureIndex entries[] = {big_matrix, other_matrix, plain_list, inner_backtracking, outer_backtracking};

// Adds `procedure` under `index` to both; returns whether the engine indexes it.
bool add_to_both(Program& program, ReferenceModel& model, ProcedureIndex index, P procedure) {
    EXPECT_FALSE(model.add_procedure(index, procedure));
    const Step<Family> step = compiled(P(procedure));
    add(program, index, std::move(procedure));
    return std::visit(
        [](const auto& body) {
            if constexpr (requires { body.index; }) {
                return body.index.has_value();
            } else if constexpr (requires { body.branches.index; }) {
                return body.branches.index.has_value();
            } else {
                return false;
            }
        },
        step.body);
}

TEST(IndexDifferential, IndexedListsChooseWhatAScanChooses) {
    constexpr int demands_per_program = 40;
    const std::uint64_t cases = case_count();
    std::uint64_t run = 0, lists = 0, indexed = 0;
    for (std::uint64_t seed = 0; run < cases; ++seed) {
        RandomKeyedLists random(seed);
        Program program;
        ReferenceModel model;
        for (ProcedureIndex constant = 0; constant < constants; ++constant) {
            add_to_both(program, model, constant, P{P::ReturnConstant{1000.0 + constant}});
        }
        // Branch targets: prices, matrices that may fail (and then signal
        // inside backtracking), and a list that never prices.
        std::vector<ProcedureIndex> targets = {big_matrix, small_matrix, empty_matrix};
        for (int draw = 0; draw < 6; ++draw) targets.push_back(random.below(constants));
        const auto add_list = [&](ProcedureIndex index, P procedure) {
            ++lists;
            indexed += add_to_both(program, model, index, std::move(procedure));
        };
        random.new_spread();
        add_list(big_matrix, random.matrix(random.list_length(), 0));
        random.new_spread();
        add_list(other_matrix, random.matrix(random.list_length(), 500));
        add_list(small_matrix, random.matrix(random.below(6), 800));
        add_to_both(program, model, empty_matrix, P{P::Matrix{}});
        random.new_spread();
        add_list(plain_list, P::match_branch(random.branches(random.list_length(), targets)));
        targets.push_back(plain_list);
        random.new_spread();
        add_list(inner_backtracking, P::match_backtracking_branch(random.branches(random.list_length(), targets)));
        targets.push_back(inner_backtracking);
        random.new_spread();
        add_list(outer_backtracking, P::match_backtracking_branch(random.branches(random.list_length(), targets)));

        for (int draw = 0; draw < demands_per_program && run < cases; ++draw) {
            const Demand demand = random.demand();
            for (ProcedureIndex entry : entries) {
                ++run;
                ASSERT_TRUE(same_outcome(program.execute(demand, entry), model.execute(demand, entry)))
                    << "seed " << seed << ", entry " << entry << ", demand " << draw;
            }
        }
    }
    // Most lists drawn are long enough to be indexed: the comparison is not vacuous.
    EXPECT_GT(indexed * 2, lists);
    std::cout << "[ cases    ] " << run << " cases, " << indexed << " of " << lists << " lists indexed\n";
}

}  // namespace
}  // namespace solvane::engine_test
