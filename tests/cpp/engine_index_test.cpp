// Matrices and branch lists indexed by the value of one attribute: which
// attribute becomes the key, which row or branch an indexed list chooses where
// equality is unusual (NaN, -0.0, values of different kinds, absent or
// doubled keys), and when the key is read.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/keyed_lists.hpp"
#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Enough rows for any list to be indexed.
constexpr int indexed_length = static_cast<int>(min_keyed_positions);

// The tests `AttributeIs` (name, value) of a row, in cell order.
using EqualityCells = std::vector<std::pair<std::string, Value>>;

template <class F>
Procedure<F> matrix_of(const std::vector<EqualityCells>& rows) {
    using Cond = MatrixCondition<F>;
    std::vector<MatrixRow<F>> built;
    for (const EqualityCells& row : rows) {
        MatrixRow<F> matrix_row{{}, static_cast<double>(built.size())};
        for (const auto& [name, value] : row) {
            const Cond condition{typename Cond::AttributeIs{name, value}};
            matrix_row.cells.push_back({typename MatrixCell<F>::Condition{condition}});
        }
        built.push_back(std::move(matrix_row));
    }
    return Procedure<F>{typename Procedure<F>::Matrix{std::move(built)}};
}

// `count` rows, each testing `name` once for a value of its own.
std::vector<EqualityCells> rows_testing(const std::string& name, int count) {
    std::vector<EqualityCells> rows;
    for (int row = 0; row < count; ++row) rows.push_back({{name, number(row)}});
    return rows;
}

std::vector<EqualityCells> concatenated(std::vector<EqualityCells> first, const std::vector<EqualityCells>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The indexed attribute of a matrix, or "<none>" when it is not indexed.
template <class F>
std::string matrix_key(const std::vector<EqualityCells>& rows) {
    const Step<F> step = compiled(matrix_of<F>(rows));
    const auto& matrix = std::get<typename Step<F>::Matrix>(step.body);
    return matrix.index ? matrix.attributes[matrix.key_attribute] : "<none>";
}

struct KeyChoiceCase {
    const char* name;
    std::vector<EqualityCells> rows;
    std::string key;
};

class KeyChoice : public ::testing::TestWithParam<KeyChoiceCase> {};

TEST_P(KeyChoice, OfAMatrix) { EXPECT_EQ(matrix_key<Family>(GetParam().rows), GetParam().key); }

// A branch tests one predicate: the row's first cell, or none.
TEST_P(KeyChoice, OfABranchList) {
    std::vector<Branch<Family>> branches;
    for (const EqualityCells& row : GetParam().rows) {
        if (row.empty()) {
            branches.push_back({Pred::otherwise(), 0});
        } else {
            branches.push_back({Pred::matches_attributes(row.front().first, row.front().second), 0});
        }
    }
    const Step<Family> step = compiled(P::match_backtracking_branch(std::move(branches)));
    const auto& list = std::get<Step<Family>::BacktrackingBranching>(step.body).branches;
    EXPECT_EQ(list.index ? list.key : "<none>", GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyChoice,
    ::testing::Values(
        KeyChoiceCase{"most_rows_wins",
                      concatenated(rows_testing("a", indexed_length), rows_testing("b", indexed_length + 1)), "b"},
        KeyChoiceCase{"tie_goes_to_the_first_tested",
                      concatenated(rows_testing("b", indexed_length), rows_testing("a", indexed_length)), "b"},
        KeyChoiceCase{"too_few_rows", rows_testing("a", indexed_length - 1), "<none>"},
        KeyChoiceCase{"rows_not_cells_count",
                      [] {
                          std::vector<EqualityCells> rows = rows_testing("b", indexed_length);
                          for (int row = 0; row < indexed_length - 1; ++row) {
                              rows.push_back({{"a", number(1)}, {"a", number(row)}});
                          }
                          return rows;
                      }(),
                      "b"},
        KeyChoiceCase{"rows_without_conditions_do_not_count",
                      concatenated(std::vector<EqualityCells>(20), rows_testing("a", indexed_length - 1)), "<none>"},
        KeyChoiceCase{"only_values_without_hash", std::vector<EqualityCells>(indexed_length, {{"a", number(nan)}}),
                      "<none>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyChoice, AFamilyWithoutTheHashIsNeverIndexed) {
    EXPECT_EQ(matrix_key<ScanningFamily>(rows_testing("a", 100)), "<none>");
}

// A matrix of rows testing "k" (a row with several values tests it once per
// value), padded with rows that no demand drawn here matches, so that it is
// indexed. Row i prices i.
struct IndexedRowCase {
    const char* name;
    std::vector<std::vector<Value>> keys;  // per row; none: the row does not test "k"
    std::optional<Value> demand_key;       // none: the demand has no "k"
    std::optional<int> row;                // none: no row matches
};

class IndexedRows : public ::testing::TestWithParam<IndexedRowCase> {};

TEST_P(IndexedRows, AreChosenAsByAScan) {
    const IndexedRowCase& c = GetParam();
    std::vector<EqualityCells> rows;
    for (const std::vector<Value>& keys : c.keys) {
        EqualityCells cells;
        for (const Value& key : keys) cells.push_back({"k", key});
        rows.push_back(std::move(cells));
    }
    for (int pad = 0; pad < indexed_length; ++pad) rows.push_back({{"k", text("pad " + std::to_string(pad))}});
    ASSERT_EQ(matrix_key<Family>(rows), "k");

    Program program;
    add(program, 1, matrix_of<Family>(rows));
    Demand demand;
    if (c.demand_key) demand = std::move(demand).with("k", *c.demand_key);
    EXPECT_TRUE(gives(program.execute(demand, 1), c.row ? Expected::price_of(*c.row)
                                                         : Expected::undefined("Not matched row in matrix")));
}

using Keys = std::vector<std::vector<Value>>;

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexedRows,
    ::testing::Values(
        IndexedRowCase{"first_of_its_key", Keys{{number(1)}, {number(2)}, {number(2)}}, number(2), 1},
        IndexedRowCase{"unknown_key", Keys{{number(1)}, {number(2)}}, number(3), std::nullopt},
        IndexedRowCase{"row_without_key_before", Keys{{number(1)}, {}, {number(2)}}, number(2), 1},
        IndexedRowCase{"row_without_key_after", Keys{{number(1)}, {number(2)}, {}}, number(2), 1},
        IndexedRowCase{"nan_row_matches_every_number", Keys{{number(1)}, {number(nan)}, {number(2)}}, number(2), 1},
        IndexedRowCase{"nan_row_fails_text", Keys{{number(nan)}, {text("x")}}, text("x"), 1},
        IndexedRowCase{"nan_demand_matches_every_number", Keys{{text("a")}, {number(5)}, {number(6)}}, number(nan), 1},
        IndexedRowCase{"nan_demand_fails_text", Keys{{text("a")}, {text("b")}}, number(nan), std::nullopt},
        IndexedRowCase{"zero_row_minus_zero_demand", Keys{{number(1)}, {number(0.0)}}, number(-0.0), 1},
        IndexedRowCase{"minus_zero_row_zero_demand", Keys{{number(1)}, {number(-0.0)}}, number(0.0), 1},
        IndexedRowCase{"number_is_not_text", Keys{{text("1")}, {number(1)}}, number(1), 1},
        IndexedRowCase{"text_is_not_number", Keys{{number(1)}, {text("1")}}, text("1"), 1},
        IndexedRowCase{"absent_key_fails_keyed_rows", Keys{{number(1)}, {number(nan)}, {}}, std::nullopt, 2},
        IndexedRowCase{"absent_key_no_row", Keys{{number(1)}}, std::nullopt, std::nullopt},
        IndexedRowCase{"two_keys_both_must_hold", Keys{{number(1), number(2)}, {number(2)}}, number(2), 1},
        IndexedRowCase{"two_keys_nan_demand_holds_both", Keys{{number(1), number(2)}, {number(2)}}, number(nan), 0},
        IndexedRowCase{"two_keys_one_nan", Keys{{number(nan), number(2)}, {number(2)}}, number(2), 0},
        IndexedRowCase{"two_keys_same", Keys{{number(2), number(2)}}, number(2), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Backtracking tries the candidate branches in list order, branches without
// the key among them, each signal passing on to the next candidate.
TEST(IndexedBranches, BacktrackingTriesTheCandidatesInListOrder) {
    Program program;
    add(program, 1, P{P::Matrix{}});  // signals inside backtracking
    add(program, 2, P{P::ReturnConstant{2}});
    add(program, 3, P{P::ReturnConstant{3}});
    std::vector<Branch<Family>> branches;
    for (int pad = 0; pad < indexed_length; ++pad) {
        branches.push_back({Pred::matches_attributes("k", number(100 + pad)), 2});
    }
    branches.insert(branches.begin(), {{Pred::matches_attributes("k", number(1)), 1},
                                       {Pred::quantity(5.0, std::nullopt), 1},
                                       {Pred::matches_attributes("k", number(nan)), 1},
                                       {Pred::matches_attributes("k", number(1)), 3},
                                       {Pred::quantity(0.0, std::nullopt), 2}});
    add(program, 4, P::match_backtracking_branch(branches));
    add(program, 5, P::match_branch(branches));
    const Demand keyed = Demand().of_quantity(9).with("k", number(1));

    EXPECT_TRUE(gives(program.execute(keyed, 4), Expected::price_of(3)));
    EXPECT_TRUE(gives(program.execute(Demand(keyed).with("k", number(nan)), 4), Expected::price_of(3)));
    EXPECT_TRUE(gives(program.execute(Demand().of_quantity(9), 4), Expected::price_of(2)));
    EXPECT_TRUE(gives(program.execute(keyed, 5), Expected::undefined("Not matched row in matrix")));
}

TEST(IndexedLists, ReadTheKeyOnlyWhenAPositionNeedsItAndOncePerMatrix) {
    // A first row without conditions, or a first branch that always holds,
    // decides before the key is needed.
    Program program;
    add(program, 1, matrix_of<Family>(concatenated({{}}, rows_testing("k", indexed_length))));
    std::vector<Branch<Family>> branches = {{Pred::otherwise(), 1}};
    for (int pad = 0; pad < indexed_length; ++pad) branches.push_back({Pred::matches_attributes("k", number(pad)), 1});
    add(program, 3, P::match_branch(std::move(branches)));

    CountingDemand demand;
    demand.attributes = {{"k", number(3)}};
    EXPECT_TRUE(gives(program.execute(demand, 1), Expected::price_of(0)));
    EXPECT_TRUE(gives(program.execute(demand, 3), Expected::price_of(0)));
    EXPECT_EQ(demand.reads_of("k"), 0);

    // Rows 3 and `indexed_length` + 3 test 3, the first in vain: the demand
    // is asked for the key once.
    std::vector<EqualityCells> rows = rows_testing("k", indexed_length);
    rows = concatenated(rows, rows);
    rows[3].push_back({"j", number(1)});
    add(program, 2, matrix_of<Family>(rows));
    EXPECT_TRUE(gives(program.execute(demand, 2), Expected::price_of(indexed_length + 3)));
    EXPECT_EQ(demand.reads_of("k"), 1);
}

}  // namespace
}  // namespace solvane::engine_test
