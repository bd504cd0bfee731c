// The engine alone on the price table of examples/price_table.py: the same
// matrices, branching, rounding and kinds of demand, with the Python layer's
// own values and demand, so that the end-to-end figures of bench/programs.py
// can be read against the engine's share.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/procedures.hpp"
#include "core/vm.hpp"
#include "ext/types.hpp"
#include "ext/unitary_demand.hpp"

namespace {

using namespace solvane;
using ext::BareDateTime;
using ext::SolvanePyTypes;
using ext::TypedValue;
using ext::UnitaryDemand;
using P = Procedure<SolvanePyTypes>;
using Pred = Predicate<SolvanePyTypes>;
using Cond = MatrixCondition<SolvanePyTypes>;
using Cell = MatrixCell<SolvanePyTypes>;
using Row = MatrixRow<SolvanePyTypes>;
using Table = VM<SolvanePyTypes>;

// Rows exist only for products 1 to 60, while demands draw products 1 to 80, so some demands find
// no matrix row.
constexpr int products_listed = 60, products_sold = 80, first_year = 2025;
constexpr int years[] = {2025, 2026};
struct Break {
    double low, high, discount;
};
// Each quantity break carries its discount; the last upper bound lies far above every demanded
// quantity, the largest being 150.
constexpr Break breaks[] = {{1, 10, 0.0}, {10, 100, 0.05}, {100, 1'000'000, 0.12}};

BareDateTime date(int year, int month, int day) { return BareDateTime({year, month, day, 0, 0, 0, 0}); }

TypedValue product_reference(int product) { return {ext::ExternalObject{"product.product", std::uint64_t(product)}}; }

// Rounded to cents by scaling by 100: product 1 in 2025 gives 4.5 + 1.37 = 5.87, and product 2 in
// 2026 gives 4.5 + 2.74 + 0.8 = 8.04.
double base_price(int product, int year) {
    return std::round((4.5 + 1.37 * product + 0.8 * (year - first_year)) * 100) / 100;
}

void add(Table& table, ProcedureIndex index, P procedure) {
    if (std::holds_alternative<VMError>(table.add_procedure(index, std::move(procedure)))) std::abort();
}

// Per year, each listed product gets two half-year periods times three breaks, so 6 rows each and
// 360 in all, sharing one parsed result formula. In the second half the price is raised by 2%, and
// surcharge is a Default cell of 0.
P yearly_matrix(int year) {
    const auto result = std::get<formulae::Formula>(formulae::Formula::from_code("price * (1 - discount) + surcharge"));
    std::vector<Row> rows;
    for (int product = 1; product <= products_listed; ++product) {
        for (const bool second_half : {false, true}) {
            // The second half ends on 1 January of the next year, so the two windows meet at 1
            // July and together span the year.
            const BareDateTime start = second_half ? date(year, 7, 1) : date(year, 1, 1);
            const BareDateTime stop = second_half ? date(year + 1, 1, 1) : date(year, 7, 1);
            for (const Break& quantities : breaks) {
                rows.push_back(Row{
                    {Cell{Cell::Condition{Cond{Cond::AttributeIs{"product", product_reference(product)}}}},
                     Cell{Cell::Condition{Cond{Cond::QuantityInRange{quantities.low, quantities.high}}}},
                     Cell{Cell::Condition{Cond{Cond::DemandDateInRange{start, stop}}}},
                     Cell{Cell::Variable{"price", base_price(product, year) * (second_half ? 1.02 : 1.0)}},
                     Cell{Cell::Variable{"discount", quantities.discount}},
                     Cell{Cell::Default{"surcharge", 0.0}}},
                    result});
            }
        }
    }
    return P{P::Matrix{std::move(rows)}};
}

// Indices 1 and 2 hold the 2025 and 2026 matrices, 10 reads list_price, 20 branches on yearly
// validity with 10 as the otherwise case, and 30 rounds the branch result HALF_UP to 2 places.
// Pricing therefore starts at 30.
Table price_table() {
    Table table;
    std::vector<Branch<SolvanePyTypes>> validity;
    for (std::size_t i = 0; i < std::size(years); ++i) {
        add(table, i + 1, yearly_matrix(years[i]));
        // Each branch is valid from 1 January of its year up to the next 1 January and leads to
        // that year's matrix at index i + 1.
        validity.push_back({Pred::validity(date(years[i], 1, 1), date(years[i] + 1, 1, 1)), i + 1});
    }
    add(table, 10, P{P::GetAttribute{"list_price"}});
    validity.push_back({Pred::otherwise(), 10});
    add(table, 20, P::match_backtracking_branch(std::move(validity)));
    add(table, 30, P{P::Round{2, RoundingMethod::HALF_UP, 20}});
    return table;
}

// Each of the 4096 demands picks a product among 1 to 80, a listed year, a month and a day of 1 to
// 28, so every date exists. It also picks one of six quantities and carries a list_price 10% above
// the base price.
std::vector<UnitaryDemand> demands() {
    std::mt19937_64 generator(20261214);
    const double quantities[] = {1, 2, 5, 12, 40, 150};
    std::vector<UnitaryDemand> made;
    for (int i = 0; i < 4096; ++i) {
        const int product = static_cast<int>(generator() % products_sold) + 1;
        const int year = years[generator() % 2];
        const BareDateTime on = date(year, static_cast<int>(generator() % 12) + 1, static_cast<int>(generator() % 28) + 1);
        ext::AttributeTable attrs({{"product", product_reference(product)},
                                   {"list_price", TypedValue{TypedValue::Number::from(base_price(product, year) * 1.1)}}});
        made.emplace_back(on, quantities[generator() % 6], on, std::move(attrs));
    }
    return made;
}

// Demands are taken in turn, wrapping after the last, so successive calls follow different paths
// through the table.
void engine_price_table(benchmark::State& state) {
    const Table table = price_table();
    const std::vector<UnitaryDemand> varied = demands();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.execute(varied[next], 30));
        next = (next + 1) % varied.size();
    }
}
BENCHMARK(engine_price_table);

}  // namespace
