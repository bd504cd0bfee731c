"""Prices a realistic price table for a million demands.

The table is what a sales application keeps for a product catalogue: a price
matrix keyed on the product, with quantity breaks and validity periods, one
matrix per price list year, chosen by the demand's date with backtracking, so
that a product missing from the year's list falls back to its catalogue
price; every price is rounded half-up to cents.

Run it with `./dev price-table`; `--demands N` prices another number of demands.
"""

from __future__ import annotations

import argparse
import random
import time
from datetime import datetime

from solvane._lowlevel import ExternalObject, MatrixProcedure, MatrixRow, Program, UnitaryDemand

PRODUCT_MODEL = "product.product"
PRODUCTS_LISTED = 60
PRODUCTS_SOLD = 80  # the last twenty are priced from their catalogue price only
QUANTITY_BREAKS = [(1, 10, 0.0), (10, 100, 0.05), (100, 1_000_000, 0.12)]
YEARS = [2025, 2026]
HALVES = [((1, 1), (7, 1)), ((7, 1), None)]
SAMPLES = 6


def base_price(product: int, year: int) -> float:
    return round(4.5 + 1.37 * product + 0.8 * (year - YEARS[0]), 2)


def yearly_matrix(year: int) -> MatrixProcedure:
    """Rows keyed on product, quantity break and half-year; the result applies the row's discount."""
    matrix = MatrixProcedure()
    for product in range(1, PRODUCTS_LISTED + 1):
        for (start_month, start_day), end in HALVES:
            start = datetime(year, start_month, start_day)
            stop = datetime(year + 1, 1, 1) if end is None else datetime(year, *end)
            for low, high, discount in QUANTITY_BREAKS:
                row = MatrixRow()
                row.add_condition_attr_is("product", (PRODUCT_MODEL, product))
                row.add_condition_quantity_in_range(low, high)
                row.add_condition_demand_date_in_range(start, stop)
                row.add_variable("price", base_price(product, year) * (1.02 if end is None else 1.0))
                row.add_variable("discount", discount)
                row.add_default("surcharge", 0.0)
                matrix.add_row(row, "price * (1 - discount) + surcharge")
    return matrix


def build_price_table() -> Program:
    program = Program(capacity=8)
    for index, year in enumerate(YEARS, start=1):
        program.add_matrix_procedure(index, yearly_matrix(year))
    program.add_getattr_procedure(10, "list_price")
    validity = [
        (datetime(year, 1, 1), datetime(year + 1, 1, 1), index) for index, year in enumerate(YEARS, start=1)
    ]
    program.add_branching_procedure_with_validity_pred(20, validity, 10, True)
    program.add_round_procedure(30, 2, "HALF-UP", 20)
    return program


def make_demands(count: int, seed: int = 20261214) -> tuple[list[UnitaryDemand], list[str]]:
    """The demands, and a line describing each of the first few."""
    rng = random.Random(seed)
    products = [ExternalObject(PRODUCT_MODEL, product) for product in range(1, PRODUCTS_SOLD + 1)]
    dates = [datetime(rng.choice(YEARS), rng.randint(1, 12), rng.randint(1, 28)) for _ in range(512)]
    demands, described = [], []
    for _ in range(count):
        product = rng.randrange(PRODUCTS_SOLD)
        date = dates[rng.randrange(len(dates))]
        quantity = float(rng.choice((1, 2, 5, 12, 40, 150)))
        attrs = {"product": products[product], "list_price": base_price(product + 1, date.year) * 1.1}
        demands.append(UnitaryDemand(date, quantity, date, attrs))
        if len(described) < SAMPLES:
            described.append(f"{date:%Y-%m-%d}  product {product + 1:3}  quantity {quantity:5.0f}")
    return demands, described


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--demands", type=int, default=1_000_000)
    count = parser.parse_args().demands

    program = build_price_table()
    started = time.perf_counter()
    demands, described = make_demands(count)
    made = time.perf_counter()
    print(f"price table: {len(YEARS)} matrices of {PRODUCTS_LISTED * len(HALVES) * len(QUANTITY_BREAKS)} rows")
    print(f"made {count:,} demands in {made - started:.2f} s")

    for line, demand in zip(described, demands):
        print(f"  {line}  ->  {program.execute(demand, None)}")

    started = time.perf_counter()
    one_by_one = [program.execute(demand, None) for demand in demands]
    looped = time.perf_counter() - started

    started = time.perf_counter()
    together = program.execute_many(demands, None)
    parallel = time.perf_counter() - started

    assert one_by_one == together, "execute_many must agree with execute"
    print(f"execute loop:  {count / looped:13,.0f} demands per second")
    print(f"execute_many:  {count / parallel:13,.0f} demands per second")


if __name__ == "__main__":
    main()
