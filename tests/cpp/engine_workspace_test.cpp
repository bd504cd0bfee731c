// A thread's working memory is left clean whatever a run does: when a demand
// throws in the middle of a run, and when a demand prices something itself
// while it is being priced.
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

#include "engine_test_family.hpp"

namespace solvane::engine_test {
namespace {

// Binds x, then reads the attribute "a" inside a formula over x.
void add_binding_program(Program& program) {
    add(program, 1, P{P::GetAttribute{"a"}});
    add(program, 2, P{P::Formula{formula("x + #1"), {1}}});
    add(program, 3, P{P::SetEnv{{{"x", 1}}, 2}});
    add(program, 4, P{P::GetVariable{"x", 7}});
}

struct ThrowingDemand : Demand {
    const Value* attr(std::string_view) const { throw std::runtime_error("unreadable"); }
};

TEST(Workspace, ARunEndedByAnExceptionLeavesNothingBound) {
    Program program;
    add_binding_program(program);
    EXPECT_THROW((void)program.execute(ThrowingDemand{}, 3), std::runtime_error);
    EXPECT_TRUE(gives(program.execute(Demand(), 4), Expected::price_of(7)));
    EXPECT_TRUE(gives(program.execute(Demand().with("a", number(2)), 3), Expected::price_of(3)));
}

// Its attribute "a" is the price of `inner` for a plain demand.
struct PricingDemand : Demand {
    const Program* inner;
    mutable Value price = number(0);

    const Value* attr(std::string_view) const {
        price = number(inner->execute(Demand(), 4).number());
        return &price;
    }
};

TEST(Workspace, ADemandPricingWhileBeingPricedGetsAWorkspaceOfItsOwn) {
    Program program;
    add_binding_program(program);
    PricingDemand demand;
    demand.inner = &program;
    // The inner run does not see the outer run's x, nor disturb it.
    EXPECT_TRUE(gives(program.execute(demand, 3), Expected::price_of(8)));
    EXPECT_TRUE(gives(program.execute(Demand(), 4), Expected::price_of(7)));
}

}  // namespace
}  // namespace solvane::engine_test
