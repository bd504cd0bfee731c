// Cost of pricing one demand, on one core, for the shapes of program that
// price tables are made of. Each benchmark cycles over a fixed set of varied
// demands so that branch prediction cannot learn a single path.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>
#include <variant>
#include <vector>

#include "../tests/cpp/engine_family.hpp"
#include "core/procedures.hpp"
#include "core/vm.hpp"

namespace {

using namespace solvane;
using namespace solvane::engine_test;
using P = Procedure<Family>;
using Cond = MatrixCondition<Family>;
using Cell = MatrixCell<Family>;
using Row = MatrixRow<Family>;
using Program = VM<Family>;

formulae::Formula formula(std::string_view code) { return std::get<formulae::Formula>(formulae::Formula::from_code(code)); }

void add(Program& program, ProcedureIndex index, P procedure) {
    if (std::holds_alternative<VMError>(program.add_procedure(index, std::move(procedure)))) std::abort();
}

constexpr int zones = 40, bands = 5;  // 200 rows

// 200 rows, one per (zone, quantity band), each valid over [first_day, last_day).
P zone_matrix(std::int64_t first_day, std::int64_t last_day, double rate) {
    std::vector<Row> rows;
    for (int zone = 0; zone < zones; ++zone) {
        for (int band = 0; band < bands; ++band) {
            rows.push_back(Row{{Cell{Cell::Condition{Cond{Cond::AttributeIs{"zone", number(zone)}}}},
                                Cell{Cell::Condition{Cond{Cond::QuantityInRange{band * 10.0, band * 10.0 + 10.0}}}},
                                Cell{Cell::Condition{Cond{Cond::DemandDateInRange{Day{first_day}, Day{last_day}}}}},
                                Cell{Cell::Variable{"unit", rate + zone + band / 10.0}}},
                               formula("unit * 1.19")});
        }
    }
    return P{P::Matrix{std::move(rows)}};
}

// Demands over 100 days, all zones and bands; a few lack the zone attribute.
std::vector<Demand> varied_demands() {
    std::mt19937_64 generator(20261214);
    std::vector<Demand> demands;
    for (int i = 0; i < 1024; ++i) {
        Demand demand = Demand()
                            .dated(static_cast<std::int64_t>(generator() % 100))
                            .of_quantity(static_cast<double>(generator() % (bands * 10)))
                            .with("size", number(static_cast<double>(generator() % 7)));
        if (generator() % 20 != 0) demand = std::move(demand).with("zone", number(static_cast<double>(generator() % zones)));
        demands.push_back(std::move(demand));
    }
    return demands;
}

void price_demands(benchmark::State& state, const Program& program, ProcedureIndex entry) {
    const std::vector<Demand> demands = varied_demands();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.execute(demands[next], entry));
        next = (next + 1) % demands.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void constant(benchmark::State& state) {
    Program program;
    add(program, 1, P{P::ReturnConstant{9.99}});
    price_demands(state, program, 1);
}
BENCHMARK(constant);

void formula_over_three_sub_procedures(benchmark::State& state) {
    Program program;
    add(program, 1, P{P::ReturnConstant{9.99}});
    add(program, 2, P{P::GetAttribute{"size"}});
    add(program, 3, P{P::GetVariable{"rate", 1.19}});
    add(program, 4, P{P::Formula{formula("#1 * #2 + #3 / 2"), {1, 2, 3}}});
    price_demands(state, program, 4);
}
BENCHMARK(formula_over_three_sub_procedures);

void matrix_of_200_rows(benchmark::State& state) {
    Program program;
    add(program, 1, zone_matrix(0, 100, 10.0));
    price_demands(state, program, 1);
}
BENCHMARK(matrix_of_200_rows);

// Round HALF-UP 2 of a backtracking validity branching over two such
// matrices (their validity overlapping) with a constant fallback.
void rounded_backtracking_over_matrices(benchmark::State& state) {
    using Pred = Predicate<Family>;
    Program program;
    add(program, 1, zone_matrix(0, 60, 10.0));
    add(program, 2, zone_matrix(40, 100, 12.0));
    add(program, 3, P{P::ReturnConstant{99.0}});
    add(program, 4, P::match_backtracking_branch({{Pred::validity(Day{0}, Day{60}), 1},
                                                  {Pred::validity(Day{40}, std::nullopt), 2},
                                                  {Pred::otherwise(), 3}}));
    add(program, 5, P{P::Round{2, RoundingMethod::HALF_UP, 4}});
    price_demands(state, program, 5);
}
BENCHMARK(rounded_backtracking_over_matrices);

}  // namespace
