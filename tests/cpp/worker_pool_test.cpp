// The worker pool runs every index once for any number of callers at once,
// hands a failing chunk's exception back to its own caller, shares the
// workers among calls, and keeps working in a child process after fork.
#include "ext/worker_pool.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace solvane::ext {
namespace {

using namespace std::chrono_literals;

std::size_t square(std::size_t i) { return i * i; }

// Runs one call over `count` indices that records each visit and writes each
// index's result into its own slot of a pre-sized array, as callers do.
// Empty when every index was visited once and every result is in place.
std::string coverage_fault(WorkerPool& pool, std::size_t count) {
    std::vector<std::atomic<int>> visits(count);
    std::vector<std::size_t> results(count);
    std::atomic<bool> chunk_out_of_range{false};
    pool.for_each_chunk(count, [&](std::size_t begin, std::size_t end) {
        if (begin >= end || end > count) chunk_out_of_range = true;
        for (std::size_t i = begin; i < end && i < count; ++i) {
            visits[i].fetch_add(1, std::memory_order_relaxed);
            results[i] = square(i);
        }
    });
    if (chunk_out_of_range) return "a chunk was empty or ran past the count";
    for (std::size_t i = 0; i < count; ++i) {
        if (visits[i] != 1) return "index " + std::to_string(i) + " ran " + std::to_string(visits[i]) + " times";
        if (results[i] != square(i)) return "slot " + std::to_string(i) + " holds another index's result";
    }
    return "";
}

// Runs a call whose every index sleeps for `per_index` and gives the number
// of threads that ran its chunks, its caller included.
std::size_t threads_taking_part(WorkerPool& pool, std::size_t count, std::chrono::microseconds per_index) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    pool.for_each_chunk(count, [&](std::size_t begin, std::size_t end) {
        {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        for (std::size_t i = begin; i < end; ++i) std::this_thread::sleep_for(per_index);
    });
    return threads.size();
}

TEST(WorkerPool, RunsEveryIndexOnceIntoItsOwnSlot) {
    for (const std::size_t workers : {1, 3, 8}) {
        WorkerPool pool(workers);
        EXPECT_EQ(pool.worker_count(), workers);
        for (const std::size_t count : {0, 1, 2, 7, 63, 100, 4097, 100'000}) {
            EXPECT_EQ(coverage_fault(pool, count), "") << count << " indices on " << workers << " workers";
        }
    }
}

TEST(WorkerPool, CallsTheBodyNeverForNothingAndOnceForOneIndex) {
    WorkerPool pool(4);
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    pool.for_each_chunk(0, [&](std::size_t begin, std::size_t end) { chunks.emplace_back(begin, end); });
    EXPECT_TRUE(chunks.empty());
    pool.for_each_chunk(1, [&](std::size_t begin, std::size_t end) { chunks.emplace_back(begin, end); });
    EXPECT_EQ(chunks, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}}));
}

// The chunk that holds `failing_index` throws a runtime_error naming it.
void fail_at(std::size_t failing_index, std::size_t begin, std::size_t end) {
    if (begin <= failing_index && failing_index < end) {
        throw std::runtime_error("failed at " + std::to_string(failing_index));
    }
}

TEST(WorkerPool, RethrowsAChunksExceptionAndSkipsChunksNotStarted) {
    WorkerPool pool(2);
    constexpr std::size_t count = 64 * 16;
    std::atomic<std::size_t> indices_run{0};
    try {
        pool.for_each_chunk(count, [&](std::size_t begin, std::size_t end) {
            fail_at(0, begin, end);
            // Slow enough that the failure is seen long before every chunk has started.
            std::this_thread::sleep_for(1ms);
            indices_run += end - begin;
        });
        FAIL() << "the exception did not reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "failed at 0");
    }
    EXPECT_LT(indices_run, count / 2);
    EXPECT_EQ(coverage_fault(pool, 10'000), "") << "after a failed call";
}

TEST(WorkerPool, ConcurrentCallersEachGetTheirOwnResultsAndFailures) {
    WorkerPool pool(4);
    constexpr std::size_t caller_count = 8, calls_per_caller = 25;
    std::vector<std::string> faults(caller_count);
    std::vector<std::thread> callers;
    for (std::size_t caller = 0; caller < caller_count; ++caller) {
        callers.emplace_back([&, caller] {
            for (std::size_t call = 0; call < calls_per_caller && faults[caller].empty(); ++call) {
                const std::size_t count = 1 + (caller * 7919 + call * 104729) % 20'000;
                if (call % 5 != 4) {
                    faults[caller] = coverage_fault(pool, count);
                    continue;
                }
                // Every fifth call fails at an index of its own.
                const std::size_t failing_index = (caller + call) % count;
                try {
                    pool.for_each_chunk(count, [&](std::size_t begin, std::size_t end) {
                        fail_at(failing_index, begin, end);
                    });
                    faults[caller] = "a failing call returned normally";
                } catch (const std::runtime_error& error) {
                    if (error.what() != "failed at " + std::to_string(failing_index)) {
                        faults[caller] = std::string("got another call's exception: ") + error.what();
                    }
                }
            }
        });
    }
    for (std::thread& caller : callers) caller.join();
    for (std::size_t caller = 0; caller < caller_count; ++caller) EXPECT_EQ(faults[caller], "") << "caller " << caller;
}

TEST(WorkerPool, ANewCallGetsWorkersWhileAnEarlierOneStillHasWork) {
    constexpr std::size_t workers = 4;
    WorkerPool pool(workers);
    std::mutex mutex;
    std::set<std::thread::id> long_call_threads;
    std::atomic<std::size_t> long_call_thread_count{0};
    std::atomic<bool> short_call_done{false};
    std::thread long_caller([&] {
        // 40,000 indices of 200 µs each: far longer than the short call
        // below, so it still has chunks left when that one ends.
        pool.for_each_chunk(40'000, [&](std::size_t begin, std::size_t end) {
            {
                const std::lock_guard lock(mutex);
                if (long_call_threads.insert(std::this_thread::get_id()).second) ++long_call_thread_count;
            }
            for (std::size_t i = begin; i < end && !short_call_done; ++i) std::this_thread::sleep_for(200us);
        });
    });
    // The short call starts once every worker is busy with the long one.
    while (long_call_thread_count < workers + 1) std::this_thread::yield();
    const std::size_t short_call_threads = threads_taking_part(pool, 2000, 100us);
    short_call_done = true;
    long_caller.join();
    EXPECT_GT(short_call_threads, 1u) << "no worker left the earlier call for the new one";
}

TEST(WorkerPool, AChunkWaitingForAnotherCallDoesNotDeadlock) {
    WorkerPool pool(2);
    std::atomic<int> waiting_chunks{0};
    std::atomic<bool> other_call_done{false};
    std::thread other_caller([&] {
        // Starts once every worker is stuck in a chunk of the first call.
        while (waiting_chunks < 2) std::this_thread::yield();
        EXPECT_EQ(coverage_fault(pool, 100), "");
        other_call_done = true;
    });
    pool.for_each_chunk(3, [&](std::size_t, std::size_t) {
        ++waiting_chunks;
        while (!other_call_done) std::this_thread::sleep_for(100us);
    });
    other_caller.join();
}

// Sets the stack size of threads made without one for the scope's duration.
class DefaultThreadStack {
  public:
    explicit DefaultThreadStack(std::size_t bytes) {
        pthread_getattr_default_np(&previous_);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, bytes);
        pthread_setattr_default_np(&attributes);
        pthread_attr_destroy(&attributes);
    }
    ~DefaultThreadStack() {
        pthread_setattr_default_np(&previous_);
        pthread_attr_destroy(&previous_);
    }

  private:
    pthread_attr_t previous_;
};

TEST(WorkerPool, WorkersHaveALargeStackAndBlockSignals) {
    WorkerPool pool(4);
    const DefaultThreadStack small_default(256 << 10);  // the host's default may be small
    std::mutex mutex;
    std::size_t worker_chunks = 0, smallest_stack = std::numeric_limits<std::size_t>::max();
    bool interrupt_unblocked = false;
    const pthread_t caller = pthread_self();
    pool.for_each_chunk(200, [&](std::size_t, std::size_t) {
        std::this_thread::sleep_for(100us);  // leaves chunks for the workers
        if (pthread_equal(pthread_self(), caller)) return;
        pthread_attr_t attributes;
        std::size_t stack_size = 0;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        sigset_t blocked;
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        const std::lock_guard lock(mutex);
        ++worker_chunks;
        smallest_stack = std::min(smallest_stack, stack_size);
        interrupt_unblocked = interrupt_unblocked || !sigismember(&blocked, SIGINT);
    });
    ASSERT_GT(worker_chunks, 0u);
    EXPECT_GE(smallest_stack, std::size_t{8} << 20);
    EXPECT_FALSE(interrupt_unblocked);
}

// Workers that the start hook refuses, while it is asked to, counted down.
std::atomic<int> workers_to_refuse{0};
bool refuse_while_asked() noexcept { return workers_to_refuse.fetch_sub(1) <= 0; }

// A worker without what its chunks need sits every call out and leaves the
// pool; a later call with no worker left starts them again.
TEST(WorkerPool, CallsRunOnTheThreadsThatCouldStart) {
    workers_to_refuse = 3;
    WorkerPool pool(3, refuse_while_asked);
    EXPECT_EQ(threads_taking_part(pool, 100, 100us), 1u);
    EXPECT_EQ(coverage_fault(pool, 10'000), "");
    std::size_t most_threads = 1;
    for (int call = 0; call < 100 && most_threads == 1; ++call) {
        most_threads = threads_taking_part(pool, 100, 100us);
    }
    EXPECT_GT(most_threads, 1u) << "no worker was started again";

    workers_to_refuse = 2;
    WorkerPool some_refuse(4, refuse_while_asked);
    EXPECT_EQ(coverage_fault(some_refuse, 10'000), "");
    EXPECT_LE(threads_taking_part(some_refuse, 200, 100us), 3u);
}

// Forks while the pool is idle or while another thread is inside a call;
// the child must get working workers of its own either way, and never run
// the parent's call.
TEST(WorkerPool, WorksInAChildForkedAfterUse) {
    enum ChildExit { works, wrong_results, no_worker_took_part, ran_the_parents_call };
    WorkerPool pool(4);
    const pid_t parent = getpid();
    for (const bool call_in_progress : {false, true}) {
        SCOPED_TRACE(call_in_progress ? "forked during a call" : "forked while idle");
        ASSERT_EQ(coverage_fault(pool, 10'000), "");
        std::atomic<bool> call_started{false}, forked{false};
        std::thread busy_caller;
        if (call_in_progress) {
            busy_caller = std::thread([&] {
                pool.for_each_chunk(100, [&](std::size_t, std::size_t) {
                    if (getpid() != parent) _exit(ran_the_parents_call);
                    call_started = true;
                    while (!forked) std::this_thread::sleep_for(100us);
                });
            });
            while (!call_started) std::this_thread::yield();
        }
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            alarm(30);  // a hung pool ends the child with SIGALRM
            if (!coverage_fault(pool, 10'000).empty() || !coverage_fault(pool, 7).empty()) _exit(wrong_results);
            _exit(threads_taking_part(pool, 200, 100us) > 1 ? works : no_worker_took_part);
        }
        forked = true;
        if (busy_caller.joinable()) busy_caller.join();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), works);
        EXPECT_EQ(coverage_fault(pool, 10'000), "") << "in the parent after the fork";
    }
}

struct WorkerCountCase {
    const char* workers;
    const char* num_threads;
    std::size_t available;
    std::size_t expected;
};

TEST(ConfiguredWorkerCount, ReadsTheFirstWholeNumberSettingElseTheProcessors) {
    constexpr std::size_t most = kMostThreads;
    const WorkerCountCase cases[] = {
        {nullptr, nullptr, 6, 6},
        {nullptr, nullptr, 0, 1},
        {"4", nullptr, 8, 4},
        {"4", "2", 8, 4},
        {"007", nullptr, 8, 7},
        {"18446744073709551615", nullptr, 8, most},  // any count above the bound means the bound
        {nullptr, "1000000", 8, most},
        {nullptr, nullptr, most + 1, most},
        {"0", "2", 8, 8},  // 0 means the default, without looking at the second
        {"0", nullptr, 0, 1},
        {nullptr, "3", 8, 3},
        {"", "3", 8, 3},
        {" 4", "3", 8, 3},
        {"4 ", "3", 8, 3},
        {"+4", "3", 8, 3},
        {"-1", "3", 8, 3},
        {"4.0", "3", 8, 3},
        {"0x4", "3", 8, 3},
        {"four", "3", 8, 3},
        {"18446744073709551616", "3", 8, most},
        {"99999999999999999999999", "3", 8, most},
        {nullptr, "0", 8, 8},
        {nullptr, "-2", 0, 1},
        {"abc", "0", 5, 5},
        {"abc", " 3", 5, 5},
        {"abc", "", 5, 5},
    };
    for (const WorkerCountCase& c : cases) {
        EXPECT_EQ(configured_worker_count(c.workers, c.num_threads, c.available), c.expected)
            << "workers " << (c.workers ? c.workers : "unset") << ", num_threads "
            << (c.num_threads ? c.num_threads : "unset") << ", " << c.available << " processors";
    }
}

}  // namespace
}  // namespace solvane::ext
