#pragma once
// A program that exercises every way of choosing a price: backtracking over
// validity ranges and over a list of customers, matrices keyed on an
// attribute, quantity and date, row variables and defaults, a formula over
// sub-procedures and rounding. The matrices and the customer list are long
// enough to be indexed.

#include <cstdint>

#include "engine_test_family.hpp"

namespace solvane::engine_test {

// Prices demands dated from day 0 to 100 with a "zone" attribute 0 to 9 and a
// "customer" attribute 0 to 13 or NaN; the entry procedure is `sample_entry`.
inline constexpr ProcedureIndex sample_entry = 100;

void add_sample_program(Program& program);

// A varied demand for `seed`: dates, quantities and zones spread over their ranges.
Demand sample_demand(std::uint64_t seed);

}  // namespace solvane::engine_test
