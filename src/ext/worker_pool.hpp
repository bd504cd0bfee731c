#pragma once
// A fixed set of worker threads that runs the chunks of an index range in
// parallel, for one caller or for many callers at once. Nothing here touches
// Python: the Python layer releases the interpreter lock around a call.
#include <chrono>
#include <cstddef>
#include <memory>
#include <type_traits>

namespace solvane::ext {

// The most threads that price one call, however many are asked for: as many
// processors as an affinity mask can name (CPU_SETSIZE), so that the default
// of one thread per processor is never cut. Each worker reserves an 8 MiB
// stack; on 8 processors, 1024 threads take 65 ms to start, reserve 13 GB of
// address space and price the example table 1.6 times slower than 8 threads,
// where 16384 threads take 0.7 s, 139 GB and 3.7 times (bench/programs.py
// times the bound).
inline constexpr std::size_t kMostThreads = 1024;

// The number of threads that price a call, from the values of the pool's two
// environment settings (null when unset) and the number of processors
// available to the process (0 when unknown). A value counts only when it is a
// whole number: one or more decimal digits and nothing else (no blanks, no
// sign). `workers` decides when it is a whole number, 0 there meaning the
// default; otherwise `num_threads` decides when it is a whole number of at
// least 1. The default is `available`, or 1 when that is 0. A count above
// kMostThreads means kMostThreads.
std::size_t configured_worker_count(const char* workers, const char* num_threads, std::size_t available);

// The processors this process may run on, 0 when that cannot be read.
std::size_t available_processors();

// configured_worker_count of SOLVANE_WORKERS, SOLVANE_NUM_THREADS and the
// processors this process may run on.
std::size_t worker_count_from_environment();

// Below this much work in one call, the calling thread alone is done before
// the workers it wakes can help. bench/worker_pool.cpp puts the crossover at
// 60 to 85 µs on 8 shared cores, alike for 10 ns, 300 ns and 3 µs per index.
inline constexpr std::chrono::microseconds kLeastWorkWorthDispatching{75};

// Whether a call over `count` indices of about `cost_per_index` each gains
// from the pool over running body(0, count) on the calling thread.
constexpr bool worth_dispatching(std::size_t count, std::chrono::nanoseconds cost_per_index) {
    return count >= 2 && static_cast<double>(count) * static_cast<double>(cost_per_index.count()) >=
                             std::chrono::duration<double, std::nano>(kLeastWorkWorthDispatching).count();
}

class WorkerPool {
  public:
    // Runs on each worker as it starts, before it takes any work, to make what
    // the thread's chunks need without throwing. A worker for which it returns
    // false ends there, and calls run on the threads that have what they need.
    using ThreadStart = bool (*)() noexcept;

    // Threads are started by the first call that has work for them, with an
    // 8 MiB stack each and every signal blocked, so that signals reach the
    // application's own threads.
    explicit WorkerPool(std::size_t workers, ThreadStart on_start = nullptr);
    // Stops and joins the workers; no call may be in progress.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    std::size_t worker_count() const noexcept { return worker_count_; }

    // Calls body(begin, end) on disjoint chunks that together cover
    // [0, count) and returns once every chunk has run. Chunks run on the
    // workers and on the calling thread. If a chunk throws, chunks not yet
    // started are skipped and the first exception is rethrown here once every
    // started chunk has finished. Any number of threads may call at once;
    // the workers are shared out evenly among the calls in progress.
    template <class Body>
    void for_each_chunk(std::size_t count, Body&& body) {
        using Callable = std::remove_reference_t<Body>;
        run(count, ChunkBody{const_cast<void*>(static_cast<const void*>(std::addressof(body))),
                             [](void* callable, std::size_t begin, std::size_t end) {
                                 (*static_cast<Callable*>(callable))(begin, end);
                             }});
    }

  private:
    // A borrowed callable without its type, so that the scheduling code is
    // compiled once rather than per body type.
    struct ChunkBody {
        void* callable;
        void (*call)(void* callable, std::size_t begin, std::size_t end);
    };
    struct Job;
    struct State;
    friend struct ForkHandlers;

    void run(std::size_t count, ChunkBody body);
    void start_workers();
    bool ready_to_work() noexcept;
    void work();

    const std::size_t worker_count_;
    const ThreadStart on_start_;
    const std::unique_ptr<State> state_;
};

}  // namespace solvane::ext
