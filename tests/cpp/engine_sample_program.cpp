/*
 * Builds a sample pricing program and the demands to run on it. `add_sample_program` adds
 * procedures callee first and ends with `sample_entry`, which rounds a per-customer backtracking
 * choice between two zone price lists. `sample_demand` derives each field of a demand from a
 * different bit range of one mixed seed, so the same seed always gives the same demand. Some seeds
 * leave out the zone or the customer, or pick values no list row covers.
 */
#include "engine_sample_program.hpp"

#include <limits>
#include <string>
#include <vector>

namespace solvane::engine_test {
namespace {

// A matrix with a row per (zone, quantity band), valid from `first_day` to `last_day`.
P zone_matrix(std::int64_t first_day, std::int64_t last_day, double rate) {
    // There are 8 zones times 5 bands, so 40 rows. Bands cover [0, 10) up to [40, 50), so
    // quantities from 50 up match no row. Example, rate 10, zone 3, band 2: `unit` is 13.2 and
    // `discount` 0.1, giving 11.88.
    std::vector<Row> rows;
    for (int zone = 0; zone < 8; ++zone) {
        for (int band = 0; band < 5; ++band) {
            std::vector<Cell> cells = {
                Cell{Cell::Condition{Cond{Cond::AttributeIs{"zone", number(zone)}}}},
                Cell{Cell::Condition{Cond{Cond::QuantityInRange{band * 10.0, band * 10.0 + 10.0}}}},
                Cell{Cell::Condition{Cond{Cond::DemandDateInRange{Day{first_day}, Day{last_day}}}}},
                Cell{Cell::Variable{"unit", rate + zone + band / 10.0}},
                Cell{Cell::Default{"discount", 0.05 * band}},
            };
            rows.push_back(Row{std::move(cells), formula("unit * (1 - discount)")});
        }
    }
    return P{P::Matrix{std::move(rows)}};
}

}  // namespace

void add_sample_program(Program& program) {
    // The two lists overlap on days 40 to 49.
    add(program, 1, zone_matrix(0, 50, 10.0));
    add(program, 2, zone_matrix(40, 100, 12.0));
    add(program, 3, P{P::ReturnConstant{99.0}});
    add(program, 4, P{P::GetAttribute{"zone"}});
    // Each list is a branch target, so a list with no row for a demand backtracks to the next
    // matching branch, and finally to the constant 99.
    add(program, 5, P::match_backtracking_branch({{Pred::validity(Day{0}, Day{50}), 1},
                                                  {Pred::validity(Day{40}, std::nullopt), 2},
                                                  {Pred::otherwise(), 3}}));
    // `#1` is procedure 5 and `#2` is procedure 4, the zone itself.
    add(program, 6, P{P::Formula{formula("#1 * q + #2 / 100"), {5, 4}}});
    add(program, 7, P{P::SetFallback{{{"q", 1.0}, {"discount", 0.5}}, 6}});
    // `q` ends up 2, since `SetEnv` overrides the fallback of 1. Through this path `discount` is
    // bound to 0.5, which outranks each matrix row's own default.
    add(program, 8, P{P::SetEnv{{{"q", 2.0}}, 7}});
    // Even customers have a price list of their own, which backtracks to the
    // common one when it has no row for the demand; odd ones use the common one.
    const ProcedureIndex own_list = 1, common_list = 8;
    std::vector<Branch<Family>> by_customer;
    // Even customers 0 to 10 go straight to list 1, odd ones to the common path. Customers 12 and
    // 13 reach only `otherwise`. A NaN customer matches customer 0's branch first.
    for (int customer = 0; customer < 12; ++customer) {
        by_customer.push_back(
            {Pred::matches_attributes("customer", number(customer)), customer % 2 == 0 ? own_list : common_list});
    }
    by_customer.push_back({Pred::otherwise(), common_list});
    add(program, 9, P::match_backtracking_branch(std::move(by_customer)));
    // Rounds the final price half up to 2 decimal places.
    add(program, sample_entry, P{P::Round{2, RoundingMethod::HALF_UP, 9}});
}

Demand sample_demand(std::uint64_t seed) {
    // Multiplying by a fixed odd 64-bit constant spreads the seed's bits. Days come out 0 to 100
    // and quantities 0 to 59, and zones 0 to 9 include 8 and 9, which have no matrix rows.
    const std::uint64_t mixed = seed * 0x9E3779B97F4A7C15ull;
    Demand demand = Demand()
                        .dated(static_cast<std::int64_t>(mixed % 101))
                        .of_quantity(static_cast<double>((mixed >> 8) % 60));
    // The zone is left out when the residue is 10, one case in 11.
    if ((mixed >> 16) % 11 != 10) demand = std::move(demand).with("zone", number(static_cast<double>((mixed >> 24) % 10)));
    // Customers 0 to 13, or a NaN customer, which equals every number.
    const std::uint64_t customer = (mixed >> 32) % 16;
    // A residue of 15 leaves the customer out.
    if (customer < 14) demand = std::move(demand).with("customer", number(static_cast<double>(customer)));
    if (customer == 14) demand = std::move(demand).with("customer", number(std::numeric_limits<double>::quiet_NaN()));
    return demand;
}

}  // namespace solvane::engine_test
