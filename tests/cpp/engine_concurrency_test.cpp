// Many threads pricing with one table at once see what one thread sees.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine_sample_program.hpp"

namespace solvane::engine_test {
namespace {

TEST(Concurrency, ThreadsSharingATableGetTheSequentialResults) {
    Program program;
    add_sample_program(program);
    constexpr std::size_t demand_count = 4000, thread_count = 8;
    std::vector<Demand> demands;
    std::vector<std::string> sequential;
    for (std::size_t i = 0; i < demand_count; ++i) {
        demands.push_back(sample_demand(i));
        // Each demand is first priced once on this thread, and that result becomes the reference
        // each thread must match: the number as text, or the undefined message.
        const ProcessResult result = program.execute(demands.back(), sample_entry);
        sequential.push_back(result.is_value() ? std::to_string(result.number()) : message_of(result));
    }

    // Each thread writes only its own row of `seen`, and the rows are compared only after every
    // join, so the threads never write the same element.
    std::vector<std::vector<std::string>> seen(thread_count, std::vector<std::string>(demand_count));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            // Each thread walks the demands from its own starting point.
            for (std::size_t k = 0; k < demand_count; ++k) {
                // Thread t starts at demand t * 500 (4000 / 8) and wraps around, so the threads
                // begin on different demands.
                const std::size_t i = (k + t * demand_count / thread_count) % demand_count;
                const ProcessResult result = program.execute(demands[i], sample_entry);
                seen[t][i] = result.is_value() ? std::to_string(result.number()) : message_of(result);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (std::size_t t = 0; t < thread_count; ++t) EXPECT_EQ(seen[t], sequential) << "thread " << t;
}

}  // namespace
}  // namespace solvane::engine_test
