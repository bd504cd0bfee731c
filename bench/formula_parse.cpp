/*
 * Measures how fast Formula::from_code parses formula text. A shared loop parses the same text
 * once per iteration and reports throughput in bytes. It runs first on one short formula, then on
 * generated texts of growing size, with a complexity fit that checks the cost grows linearly.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/formulae/ast.hpp"

namespace {

using solvane::formulae::Formula;

void parse(benchmark::State& state, const std::string& code) {
    for (auto _ : state) {
        auto formula = Formula::from_code(code);
        benchmark::DoNotOptimize(formula);
    }
    // Each iteration counts the whole text length, so byte rates compare directly between the
    // short and the large cases.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * code.size()));
}

// A formula as programs write them, 40 characters long.
void parse_typical_formula(benchmark::State& state) {
    const std::string code = "('unit price' * #1 - discount) / 1.2 + 3";
    parse(state, code);
}
BENCHMARK(parse_typical_formula);

// Formulas of 64 KiB to 1 MiB: the cost per byte should stay flat.
void parse_large_formula(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::string code;
    code.reserve(size + 64);
    while (code.size() < size) code += "(rate_1 * 2.5e-1 - #3) / 'a b' + -$12 * ";
    code += "1";
    parse(state, code);
    state.SetComplexityN(static_cast<std::int64_t>(code.size()));
}
// Sizes are 64 KiB, 256 KiB and 1 MiB; oN is fitted against the final text length set above.
BENCHMARK(parse_large_formula)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
