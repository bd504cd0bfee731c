// Price lists keyed on a product reference: the cost of pricing one demand
// as the list grows, of adding the list to a table, and the memory its index
// takes. Each product has ten rows: five quantity breaks in each of two
// periods. Every benchmark runs with the indexing family and, for
// comparison, with the same values scanned row by row.
//
// Demands hit a product among the first tenth of the list ("early"), among the
// last tenth ("late"), or a product the list lacks ("none"); within a product,
// they hit any of its ten rows.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "../tests/cpp/engine_family.hpp"
#include "core/procedures.hpp"
#include "core/steps.hpp"
#include "core/vm.hpp"

namespace {

using namespace solvane;
using namespace solvane::engine_test;

constexpr int breaks = 5, periods = 2, rows_per_product = breaks * periods;
constexpr double break_width = 10.0;
constexpr std::int64_t period_days = 100;

std::string product(int number) {
    char reference[16];
    std::snprintf(reference, sizeof reference, "P%07d", number);
    return reference;
}

template <class F>
Procedure<F> price_list(int products) {
    using Cond = MatrixCondition<F>;
    using Cell = MatrixCell<F>;
    std::vector<MatrixRow<F>> rows;
    rows.reserve(static_cast<std::size_t>(products) * rows_per_product);
    for (int item = 0; item < products; ++item) {
        for (int period = 0; period < periods; ++period) {
            for (int step = 0; step < breaks; ++step) {
                const Cond is_product{typename Cond::AttributeIs{"product", text(product(item))}};
                const Cond in_break{typename Cond::QuantityInRange{step * break_width, (step + 1) * break_width}};
                const Cond in_period{
                    typename Cond::DemandDateInRange{Day{period * period_days}, Day{(period + 1) * period_days}}};
                rows.push_back(MatrixRow<F>{{Cell{typename Cell::Condition{is_product}},
                                             Cell{typename Cell::Condition{in_break}},
                                             Cell{typename Cell::Condition{in_period}}},
                                            10.0 + item + step / 10.0 + period});
            }
        }
    }
    return Procedure<F>{typename Procedure<F>::Matrix{std::move(rows)}};
}

enum class Hit { Early, Late, None };

// Varied demands for a list of `products`, hitting as `hit` says.
std::vector<Demand> demands_for(int products, Hit hit) {
    std::mt19937_64 generator(20261214);
    const int tenth = products >= 10 ? products / 10 : 1;
    std::vector<Demand> demands;
    for (int i = 0; i < 1024; ++i) {
        const int drawn = static_cast<int>(generator() % static_cast<unsigned>(tenth));
        const int item = hit == Hit::Early ? drawn : hit == Hit::Late ? products - 1 - drawn : products + drawn;
        demands.push_back(Demand()
                              .dated(static_cast<std::int64_t>(generator() % (periods * period_days)))
                              .of_quantity(static_cast<double>(generator() % (breaks * 10)))
                              .with("product", text(product(item))));
    }
    return demands;
}

template <class F>
void price(benchmark::State& state, Hit hit) {
    const int products = static_cast<int>(state.range(0)) / rows_per_product;
    VM<F> program;
    if (std::holds_alternative<VMError>(program.add_procedure(1, price_list<F>(products)))) std::abort();
    const std::vector<Demand> demands = demands_for(products, hit);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.execute(demands[next], 1));
        next = (next + 1) % demands.size();
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void price_early(benchmark::State& state) { price<F>(state, Hit::Early); }
template <class F>
void price_late(benchmark::State& state) { price<F>(state, Hit::Late); }
template <class F>
void price_none(benchmark::State& state) { price<F>(state, Hit::None); }

#define PRICE_LIST_SIZES Arg(30)->Arg(300)->Arg(3000)->Arg(30000)
BENCHMARK_TEMPLATE(price_early, Family)->PRICE_LIST_SIZES;
BENCHMARK_TEMPLATE(price_late, Family)->PRICE_LIST_SIZES;
BENCHMARK_TEMPLATE(price_none, Family)->PRICE_LIST_SIZES;
BENCHMARK_TEMPLATE(price_early, ScanningFamily)->PRICE_LIST_SIZES;
BENCHMARK_TEMPLATE(price_late, ScanningFamily)->PRICE_LIST_SIZES;
BENCHMARK_TEMPLATE(price_none, ScanningFamily)->PRICE_LIST_SIZES;

// Adding the list to a table, per row; with the memory its index takes per row.
template <class F>
void add_price_list(benchmark::State& state) {
    const int products = static_cast<int>(state.range(0)) / rows_per_product;
    const Procedure<F> list = price_list<F>(products);
    for (auto _ : state) {
        state.PauseTiming();
        Procedure<F> copy = list;
        VM<F> program;
        state.ResumeTiming();
        benchmark::DoNotOptimize(program.add_procedure(1, std::move(copy)));
        state.PauseTiming();
        program = VM<F>();  // not timed: freeing the table
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));

    VariableNames names;
    auto no_slot = [](ProcedureIndex) { return Slot{0}; };
    const Step<F> step = StepCompiler<F, decltype(no_slot)>(names, no_slot).compile(Procedure<F>(list));
    const auto& index = std::get<typename Step<F>::Matrix>(step.body).index;
    state.counters["index_bytes_per_row"] =
        static_cast<double>(index ? sizeof(*index) + index->heap_bytes() : 0) / static_cast<double>(state.range(0));
}
BENCHMARK_TEMPLATE(add_price_list, Family)->PRICE_LIST_SIZES;
BENCHMARK_TEMPLATE(add_price_list, ScanningFamily)->PRICE_LIST_SIZES;

// Short lists of one row per key, around the length from which the engine
// indexes: where looking the key up starts to cost less than testing every
// row. Demands hit any row, or none.
template <class F>
void short_keyed_list(benchmark::State& state) {
    using Cond = MatrixCondition<F>;
    using Cell = MatrixCell<F>;
    const int rows = static_cast<int>(state.range(0));
    std::vector<MatrixRow<F>> list;
    for (int row = 0; row < rows; ++row) {
        const Cond is_product{typename Cond::AttributeIs{"product", text(product(row))}};
        list.push_back(MatrixRow<F>{{Cell{typename Cell::Condition{is_product}}}, 1.0 * row});
    }
    VM<F> program;
    if (std::holds_alternative<VMError>(program.add_procedure(1, Procedure<F>{typename Procedure<F>::Matrix{list}}))) {
        std::abort();
    }
    std::mt19937_64 generator(7);
    std::vector<Demand> demands;
    for (int i = 0; i < 1024; ++i) {
        const int item = static_cast<int>(generator() % static_cast<unsigned>(rows + rows / 4 + 1));
        demands.push_back(Demand().with("product", text(product(item))));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(program.execute(demands[next], 1));
        next = (next + 1) % demands.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_TEMPLATE(short_keyed_list, Family)->DenseRange(4, 24, 4);
BENCHMARK_TEMPLATE(short_keyed_list, ScanningFamily)->DenseRange(4, 24, 4);

}  // namespace
