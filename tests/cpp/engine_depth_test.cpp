// Programs as deep as a table admits price on a thread with a small stack:
// evaluation never recurses on the shape of a program.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

constexpr std::size_t depth = 1'000'000;
constexpr std::size_t small_stack = 256 * 1024;

// Runs `work` on a thread of its own whose stack has `stack_size` bytes.
void run_on_stack(std::size_t stack_size, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_size), 0);
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

struct ChainCase {
    const char* name;
    P bottom;                                 // under index 0
    std::function<P(ProcedureIndex)> link;    // the procedure at index i, over i - 1
    Expected expected;
};

class DeepChain : public ::testing::TestWithParam<ChainCase> {};

TEST_P(DeepChain, PricesOnASmallStack) {
    const ChainCase& c = GetParam();
    Program program;
    add(program, 0, c.bottom);
    for (ProcedureIndex index = 1; index <= depth; ++index) add(program, index, c.link(index));
    run_on_stack(small_stack, [&] { EXPECT_TRUE(gives(program.execute(Demand(), depth), c.expected)); });
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DeepChain,
    ::testing::Values(
        ChainCase{"identity", P{P::ReturnConstant{1}}, [](ProcedureIndex i) { return P{P::Identity{i - 1}}; },
                  Expected::price_of(1)},
        // The innermost binding wins for SetEnv, the outermost for SetFallback.
        ChainCase{"setenv", P{P::GetVariable{"x", -1}},
                  [](ProcedureIndex i) { return P{P::SetEnv{{{"x", static_cast<double>(i)}}, i - 1}}; },
                  Expected::price_of(1)},
        ChainCase{"setfallback", P{P::GetVariable{"x", -1}},
                  [](ProcedureIndex i) { return P{P::SetFallback{{{"x", static_cast<double>(i)}}, i - 1}}; },
                  Expected::price_of(static_cast<double>(depth))},
        ChainCase{"formula_reference", P{P::ReturnConstant{0}},
                  [](ProcedureIndex i) { return P{P::Formula{formula("#1 + 1"), {i - 1}}}; },
                  Expected::price_of(static_cast<double>(depth))},
        ChainCase{"round", P{P::ReturnConstant{1.005}},
                  [](ProcedureIndex i) { return P{P::Round{2, RoundingMethod::HALF_UP, i - 1}}; },
                  Expected::price_of(1.01)},
        // The signal of the innermost matrix climbs through a million exhausted
        // backtracking branch procedures.
        ChainCase{"backtracking_signal", P{P::Matrix{}},
                  [](ProcedureIndex i) { return P::match_backtracking_branch({{Pred::otherwise(), i - 1}}); },
                  Expected::undefined("No matching branch")}),
    [](const auto& info) { return std::string(info.param.name); });

std::string repeated(std::string_view head, std::string_view unit, std::size_t count, std::string_view tail) {
    std::string text(head);
    text.reserve(head.size() + unit.size() * count + tail.size());
    for (std::size_t i = 0; i < count; ++i) text += unit;
    text += tail;
    return text;
}

TEST(DeepFormula, AMillionNodesPriceOnASmallStack) {
    Program program;
    add(program, 1, P{P::Formula{formula(repeated("x", "+x", depth / 2, "")), {}}});  // 999,999 nodes
    add(program, 2, P{P::Formula{formula(repeated("", "1-(", 100'000, "1") + std::string(100'000, ')')), {}}});
    add(program, 3, P{P::SetEnv{{{"x", 2}}, 1}});
    run_on_stack(small_stack, [&] {
        EXPECT_TRUE(gives(program.execute(Demand(), 3), Expected::price_of(2.0 * (depth / 2 + 1))));
        EXPECT_TRUE(gives(program.execute(Demand(), 1), Expected::undefined("Varible x is missing")));
        EXPECT_TRUE(gives(program.execute(Demand(), 2), Expected::price_of(1)));  // 1-(1-(1-...)) over an odd count
    });
}

// The backtracking level never wraps: however deep the nesting, a matrix
// without a row sends the outermost procedure to its fallback.
class NestedBacktracking : public ::testing::TestWithParam<std::size_t> {};

TEST_P(NestedBacktracking, SignalsThroughEveryLevel) {
    const std::size_t nesting = GetParam();
    Program program;
    add(program, 0, P{P::Matrix{}});
    add(program, 1, P{P::ReturnConstant{7}});
    ProcedureIndex inner = 0;
    for (std::size_t level = 1; level < nesting; ++level) {
        add(program, level + 1, P::match_backtracking_branch({{Pred::otherwise(), inner}}));
        inner = level + 1;
    }
    add(program, nesting + 1, P::match_backtracking_branch({{Pred::otherwise(), inner}, {Pred::otherwise(), 1}}));
    EXPECT_TRUE(gives(program.execute(Demand(), nesting + 1), Expected::price_of(7)));
}

INSTANTIATE_TEST_SUITE_P(Levels, NestedBacktracking, ::testing::Values(1, 2, 255, 256, 257, 511, 512, 1000));

}  // namespace
}  // namespace solvane::engine_test
