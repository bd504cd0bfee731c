// What handing work to the worker pool costs and gains: the time of one call
// over `count` indices on the calling thread alone and on the pool, for
// bodies of about 10 ns, 300 ns and 3 µs per index, on one worker and on all.
// Arguments: count, nanoseconds per index. Times are wall-clock.
//
// Parallel efficiency of the 3 µs body at 100,000 indices is
// inline time / (pool time * processors), from the `inline` and `all_workers`
// lines with arguments 100000/3000.

#include "ext/worker_pool.hpp"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using solvane::ext::WorkerPool;

// A dependent chain of multiply-adds: about one nanosecond per round on
// current processors, and nothing the compiler can fold or vectorise.
std::uint64_t spin(std::uint64_t rounds, std::uint64_t seed) {
    for (std::uint64_t i = 0; i < rounds; ++i) seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed;
}

// Rounds of `spin` per nanosecond on this machine, measured once.
double rounds_per_nanosecond() {
    static const double measured = [] {
        constexpr std::uint64_t rounds = 50'000'000;
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(spin(rounds, 1));
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        return rounds / elapsed.count();
    }();
    return measured;
}

std::size_t processors() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<std::size_t>(CPU_COUNT(&set)) : 1;
}

WorkerPool& one_worker() {
    static WorkerPool pool(1);
    return pool;
}

WorkerPool& all_workers() {
    static WorkerPool pool(processors());
    return pool;
}

// One call's worth of work: each index spins for its cost and writes its own
// result slot, as pricing a demand does.
struct Workload {
    explicit Workload(const benchmark::State& state)
        : rounds(static_cast<std::uint64_t>(static_cast<double>(state.range(1)) * rounds_per_nanosecond())),
          results(static_cast<std::size_t>(state.range(0))) {}

    // Each index continues its predecessor's chain, so that the processor
    // cannot overlap the work of neighbouring indices.
    void operator()(std::size_t begin, std::size_t end) {
        std::uint64_t chain = begin;
        for (std::size_t i = begin; i < end; ++i) results[i] = chain = spin(rounds, chain + i);
    }

    const std::uint64_t rounds;
    std::vector<std::uint64_t> results;
};

void inline_call(benchmark::State& state) {
    Workload workload(state);
    for (auto _ : state) {
        workload(0, workload.results.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void pool_call(benchmark::State& state, WorkerPool& (*pool)()) {
    Workload workload(state);
    WorkerPool& workers = pool();
    workers.for_each_chunk(1, workload);  // starts the threads outside the timing
    for (auto _ : state) {
        workers.for_each_chunk(workload.results.size(), workload);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void dispatch_sizes(benchmark::internal::Benchmark* benchmark) {
    for (const std::int64_t cost : {10, 300, 3000}) {
        for (std::int64_t count = 1; count <= 65536; count *= 2) {
            if (count * cost <= 100'000'000) benchmark->Args({count, cost});
        }
    }
    benchmark->Args({100'000, 3000});
    benchmark->UseRealTime();
}

BENCHMARK(inline_call)->Apply(dispatch_sizes);
BENCHMARK_CAPTURE(pool_call, one_worker, one_worker)->Apply(dispatch_sizes);
BENCHMARK_CAPTURE(pool_call, all_workers, all_workers)->Apply(dispatch_sizes);

}  // namespace
