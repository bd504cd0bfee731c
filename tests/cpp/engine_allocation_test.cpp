// Pricing a demand allocates nothing once the thread's workspace has grown,
// indexed matrices and branch lists included, whatever the demand's key.
//
// The test binary's global allocation functions are replaced by ones that
// count, per thread, how often memory was asked for.
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "engine_sample_program.hpp"

namespace {
thread_local std::size_t allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace solvane::engine_test {
namespace {

TEST(Allocation, PricingAllocatesNothingOnceWarm) {
    Program program;
    add_sample_program(program);
    std::vector<Demand> demands;
    for (std::uint64_t seed = 0; seed < 200; ++seed) demands.push_back(sample_demand(seed));
    for (const Demand& demand : demands) (void)program.execute(demand, sample_entry);

    const std::size_t before = allocations;
    std::size_t undefined = 0;
    for (const Demand& demand : demands) undefined += !program.execute(demand, sample_entry).is_value();
    EXPECT_EQ(allocations, before);
    EXPECT_GT(undefined, 0u);  // the undefined outcomes allocate nothing either
}

}  // namespace
}  // namespace solvane::engine_test
