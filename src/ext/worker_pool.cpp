#include "ext/worker_pool.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <vector>

#include "ext/exception_record.hpp"

namespace solvane::ext {
namespace {

// Pricing evaluates nested programs iteratively; the generous stack is
// headroom for whatever a body calls.
constexpr std::size_t kWorkerStackBytes = std::size_t{8} << 20;

// Chunks per thread working on a call: enough that threads finishing early
// find work left while the others end their last chunk, few enough that
// claiming chunks costs nothing next to running them, however cheap a body is.
constexpr std::size_t kChunksPerThread = 16;

// The value of a whole number of decimal digits, or kMostThreads for any
// larger one, however many digits it has.
std::optional<std::size_t> whole_number(const char* text) {
    if (text == nullptr || *text == '\0') return std::nullopt;
    std::size_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = std::min(value * 10 + static_cast<std::size_t>(*c - '0'), kMostThreads + 1);
    }
    return std::min(value, kMostThreads);
}

}  // namespace

std::size_t available_processors() {
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) != 0) return 0;
    return static_cast<std::size_t>(CPU_COUNT(&processors));
}

std::size_t configured_worker_count(const char* workers, const char* num_threads, std::size_t available) {
    const std::size_t fallback = std::clamp<std::size_t>(available, 1, kMostThreads);
    if (const std::optional<std::size_t> count = whole_number(workers)) return *count >= 1 ? *count : fallback;
    if (const std::optional<std::size_t> count = whole_number(num_threads); count && *count >= 1) return *count;
    return fallback;
}

// One for_each_chunk call. It lives on its caller's stack, and the caller
// leaves only after every thread that took part has let go of it.
struct WorkerPool::Job {
    Job(ChunkBody body, std::size_t count, std::size_t threads)
        : body(body),
          count(count),
          chunk_size(std::max<std::size_t>(1, count / (threads * kChunksPerThread))),
          chunk_count(count / chunk_size + (count % chunk_size != 0)) {}

    std::size_t unclaimed() const noexcept {
        return chunk_count - std::min(chunk_count, next_chunk.load(std::memory_order_relaxed));
    }
    bool exhausted() const noexcept { return unclaimed() == 0; }

    // Claims and runs chunks until none is left or `keep_going()` says to stop.
    template <class KeepGoing>
    void run_chunks(KeepGoing keep_going) noexcept {
        for (;;) {
            const std::size_t chunk = next_chunk.fetch_add(1, std::memory_order_relaxed);
            if (chunk >= chunk_count) return;
            run_chunk(chunk);
            if (!keep_going()) return;
        }
    }

    const ChunkBody body;
    const std::size_t count, chunk_size, chunk_count;
    std::atomic<std::size_t> next_chunk{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_error;  // set once, by the thread that set `failed`
    // Guarded by the pool's mutex: the threads working on this call (its
    // caller included), and the signal that the last of them has let go.
    std::size_t attached = 0;
    std::condition_variable drained;

  private:
    void run_chunk(std::size_t chunk) noexcept {
        const std::size_t begin = chunk * chunk_size;
        try {
            body.call(body.callable, begin, begin + std::min(chunk_size, count - begin));
        } catch (...) {
            if (!failed.exchange(true, std::memory_order_relaxed)) first_error = std::current_exception();
            next_chunk.store(chunk_count, std::memory_order_relaxed);  // nobody starts another chunk
        }
    }
};

struct WorkerPool::State {
    std::mutex mutex;
    std::condition_variable work_arrived;
    // Everything below is guarded by `mutex`, except that `arrivals` may be
    // read without it.
    std::vector<Job*> jobs;  // the calls in progress, oldest first
    std::vector<pthread_t> threads;
    std::size_t idle = 0;  // workers waiting for `work_arrived`
    bool stopping = false;
    // Bumped for every new call, so that busy workers stop at the end of
    // their chunk and look whether the new call needs them more.
    std::atomic<std::uint64_t> arrivals{0};

    // The call with unclaimed chunks and the fewest threads on it; the oldest
    // wins a tie, except that `current` does, so that a worker moves only
    // when that evens out the split. Null when no call has chunks left.
    Job* neediest_job(const Job* current) const {
        Job* neediest = nullptr;
        for (Job* job : jobs) {
            if (job->exhausted()) continue;
            if (neediest == nullptr || job->attached < neediest->attached ||
                (job->attached == neediest->attached && job == current)) {
                neediest = job;
            }
        }
        return neediest;
    }

    // Whether to wake one more worker for `job`, which has more chunks left
    // than threads on it. Every thread that joins a call wakes at most one
    // more, so waking spreads in parallel with the work instead of delaying
    // the caller, and stops by itself once the chunks are taken.
    bool wants_another_worker(const Job& job) const { return idle > 0 && job.unclaimed() > job.attached; }

    // The caller stays attached until it finds no chunk left, so the last
    // thread to let go always finds the call finished.
    void leave(Job& job) {
        if (--job.attached == 0) job.drained.notify_one();
    }

    // In the child after a fork, where neither the parent's workers nor its
    // other callers exist. Their threads cannot be joined, and the mutex and
    // condition variable may record them as owner or waiters, so both are made
    // anew over the old ones, which are abandoned rather than destroyed. The
    // next call starts fresh workers.
    void forget_other_threads() {
        new (&mutex) std::mutex;
        new (&work_arrived) std::condition_variable;
        jobs.clear();
        threads.clear();
        idle = 0;
    }
};

// fork() copies only the calling thread. The handlers hold every pool's mutex
// across the fork, so that the child gets each pool in a consistent state,
// and then reset the child's pools.
struct ForkHandlers {
    std::mutex mutex;
    std::vector<WorkerPool*> pools;

    // Made and installed on first use, and never destroyed: a pool may
    // outlive static destruction, the process-wide one does.
    static ForkHandlers& installed() {
        static ForkHandlers* const handlers = [] {
            auto* made = new ForkHandlers;
            pthread_atfork(prepare, in_parent, in_child);
            return made;
        }();
        return *handlers;
    }

    static void add(WorkerPool* pool) {
        ForkHandlers& handlers = installed();
        const std::lock_guard lock(handlers.mutex);
        handlers.pools.push_back(pool);
    }
    static void remove(WorkerPool* pool) {
        ForkHandlers& handlers = installed();
        const std::lock_guard lock(handlers.mutex);
        std::erase(handlers.pools, pool);
    }

    static void prepare() {
        ForkHandlers& handlers = installed();
        handlers.mutex.lock();
        for (WorkerPool* pool : handlers.pools) pool->state_->mutex.lock();
    }
    static void in_parent() {
        ForkHandlers& handlers = installed();
        for (WorkerPool* pool : handlers.pools) pool->state_->mutex.unlock();
        handlers.mutex.unlock();
    }
    static void in_child() {
        ForkHandlers& handlers = installed();
        for (WorkerPool* pool : handlers.pools) pool->state_->forget_other_threads();
        new (&handlers.mutex) std::mutex;
    }
};

std::size_t worker_count_from_environment() {
    return configured_worker_count(std::getenv("SOLVANE_WORKERS"), std::getenv("SOLVANE_NUM_THREADS"),
                                   available_processors());
}

WorkerPool::WorkerPool(std::size_t workers, ThreadStart on_start)
    : worker_count_(workers), on_start_(on_start), state_(std::make_unique<State>()) {
    ForkHandlers::add(this);
}

WorkerPool::~WorkerPool() {
    ForkHandlers::remove(this);
    std::vector<pthread_t> threads;
    {
        const std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        threads.swap(state_->threads);
    }
    state_->work_arrived.notify_all();
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
}

// Called with the mutex held. Stops at the first thread that cannot be
// created; calls then run on the workers there are, or on their callers alone.
void WorkerPool::start_workers() {
    std::vector<pthread_t>& threads = state_->threads;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
    // A new thread inherits its creator's signal mask.
    sigset_t all_signals, creator_signals;
    sigfillset(&all_signals);
    pthread_sigmask(SIG_SETMASK, &all_signals, &creator_signals);
    const auto work = [](void* pool) -> void* {
        static_cast<WorkerPool*>(pool)->work();
        return nullptr;
    };
    for (std::size_t i = 0; i < worker_count_; ++i) {
        // The slot comes first, so that no started thread goes unrecorded,
        // and a failure ends the loop rather than skip restoring the mask.
        try {
            threads.emplace_back();
        } catch (const std::bad_alloc&) {
            break;
        }
        if (pthread_create(&threads.back(), &attributes, work, this) != 0) {
            threads.pop_back();
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &creator_signals, nullptr);
    pthread_attr_destroy(&attributes);
}

// Readies a new worker: a chunk may throw, so the thread takes its exception
// record first, and then gets what its chunks need from `on_start_`. A worker
// without either leaves the pool, so that a later call with no worker left
// starts them again.
bool WorkerPool::ready_to_work() noexcept {
    if (take_exception_record() && (on_start_ == nullptr || on_start_())) return true;
    const std::lock_guard lock(state_->mutex);
    // A pool being destroyed has taken the list of its threads, to join them.
    if (std::erase_if(state_->threads, [](pthread_t thread) { return pthread_equal(thread, pthread_self()); }) > 0) {
        pthread_detach(pthread_self());
    }
    return false;
}

void WorkerPool::work() {
    if (!ready_to_work()) return;
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    Job* job = nullptr;
    for (;;) {
        job = state.neediest_job(job);
        if (job == nullptr) {
            if (state.stopping) return;
            ++state.idle;
            state.work_arrived.wait(lock);
            --state.idle;
            continue;
        }
        ++job->attached;
        const std::uint64_t arrivals_seen = state.arrivals.load(std::memory_order_relaxed);
        const bool wake_another = state.wants_another_worker(*job);
        lock.unlock();
        if (wake_another) state.work_arrived.notify_one();
        job->run_chunks([&] { return state.arrivals.load(std::memory_order_relaxed) == arrivals_seen; });
        lock.lock();
        state.leave(*job);
    }
}

// The caller works on its own call too: it starts at once instead of waiting
// for a worker to wake, small calls rarely need a worker at all, and a call
// progresses even while every worker is busy with long chunks of others.
void WorkerPool::run(std::size_t count, ChunkBody body) {
    if (count == 0) return;
    State& state = *state_;
    std::unique_lock lock(state.mutex);
    if (state.threads.empty()) start_workers();
    Job job(body, count, state.threads.size() + 1);
    job.attached = 1;
    state.jobs.push_back(&job);
    state.arrivals.fetch_add(1, std::memory_order_relaxed);
    const bool wake_worker = state.wants_another_worker(job);
    lock.unlock();
    if (wake_worker) state.work_arrived.notify_one();
    job.run_chunks([] { return true; });
    lock.lock();
    --job.attached;
    job.drained.wait(lock, [&] { return job.attached == 0; });
    std::erase(state.jobs, &job);
    lock.unlock();
    if (job.first_error) std::rethrow_exception(job.first_error);
}

}  // namespace solvane::ext
