// Cost of one decimal rounding of a typical price to two places (cents),
// the way Round procedures and float_round use it.

#include "core/rounding.hpp"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>
#include <vector>

namespace {

// Prices as a price table produces them: amounts in cents from 0.01 to
// 10000.00 after a factor such as a tax rate or a discount, so most carry the
// binary noise of a product (like 19.99 * 1.19 = 23.788100000000004).
std::vector<double> typical_prices() {
    std::mt19937_64 generator(20261214);
    std::uniform_int_distribution<int> cents(1, 1'000'000);
    constexpr double kFactors[] = {1.0, 1.19, 0.85, 1.07, 0.9, 1.0 / 3.0};
    std::vector<double> prices;
    prices.reserve(4096);
    for (std::size_t i = 0; prices.size() < 4096; ++i) {
        prices.push_back(cents(generator) / 100.0 * kFactors[i % std::size(kFactors)]);
    }
    return prices;
}

void round_typical_prices(benchmark::State& state, solvane::RoundingMethod method) {
    const std::vector<double> prices = typical_prices();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solvane::round(method, prices[next], 2));
        next = (next + 1) % prices.size();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(round_typical_prices, up, solvane::RoundingMethod::UP);
BENCHMARK_CAPTURE(round_typical_prices, down, solvane::RoundingMethod::DOWN);
BENCHMARK_CAPTURE(round_typical_prices, half_up, solvane::RoundingMethod::HALF_UP);

}  // namespace
