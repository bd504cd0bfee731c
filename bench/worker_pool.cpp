// What handing work to the worker pool costs and gains: the time of one call
// over `count` indices on the calling thread alone and on the pool, for
// bodies of about 10 ns, 300 ns and 3 µs per index, on one worker and on the
// process pool. Arguments: count, nanoseconds per index. Times are wall-clock.

#include "ext/worker_pool.hpp"

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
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

WorkerPool& one_worker() {
    static WorkerPool pool(1);
    return pool;
}

// One thread per processor, the caller among them, unless SOLVANE_WORKERS
// says otherwise.
WorkerPool& all_workers() {
    static WorkerPool pool(solvane::ext::worker_count_from_environment() - 1);
    return pool;
}

// The pool with its threads running, so that starting them is not timed.
WorkerPool& started(WorkerPool& pool) {
    pool.for_each_chunk(1, [](std::size_t, std::size_t) {});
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
    WorkerPool& workers = started(pool());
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
    benchmark->UseRealTime();
}

// Wall-clock and processor time (all threads of the process) of one run.
struct Taken {
    double wall = 0, processor = 0;
};

Taken taken_by(auto&& work) {
    const auto processor_seconds = [] {
        timespec now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    };
    const double processor_start = processor_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    return {wall.count(), processor_seconds() - processor_start};
}

// The time on the calling thread alone over the time on the process pool
// (speed-up), and that per processor at work (efficiency): the caller works
// too, so a call runs on its workers and its caller, as far as there are
// processors for them. On a machine shared with other work the speed-up
// falls short for want of processors, so `processor_overhead` tells what
// the pool itself costs: the processor time of all threads on the pool over
// that of the caller alone. Each iteration times both back to back so that
// both see the same machine load.
void parallel_efficiency(benchmark::State& state) {
    Workload workload(state);
    WorkerPool& workers = started(all_workers());
    const std::size_t count = workload.results.size();
    Taken alone, on_workers;
    for (auto _ : state) {
        const Taken once_alone = taken_by([&] { workload(0, count); });
        const Taken once_on_workers = taken_by([&] { workers.for_each_chunk(count, workload); });
        alone.wall += once_alone.wall;
        alone.processor += once_alone.processor;
        on_workers.wall += once_on_workers.wall;
        on_workers.processor += once_on_workers.processor;
    }
    const std::size_t processors = std::max<std::size_t>(1, solvane::ext::available_processors());
    const double speedup = alone.wall / on_workers.wall;
    state.counters["speedup"] = speedup;
    state.counters["efficiency"] = speedup / static_cast<double>(std::min(workers.worker_count() + 1, processors));
    state.counters["processor_overhead"] = on_workers.processor / alone.processor - 1;
}

BENCHMARK(parallel_efficiency)->Args({100'000, 3000})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(inline_call)->Apply(dispatch_sizes);
BENCHMARK_CAPTURE(pool_call, one_worker, one_worker)->Apply(dispatch_sizes);
BENCHMARK_CAPTURE(pool_call, all_workers, all_workers)->Apply(dispatch_sizes);

}  // namespace
