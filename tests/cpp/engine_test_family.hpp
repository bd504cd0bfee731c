#pragma once
// The test family's procedure types and helpers for writing engine tests.

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/formulae/ast.hpp"
#include "core/procedures.hpp"
#include "core/result.hpp"
#include "core/steps.hpp"
#include "core/totalize.hpp"
#include "core/variables.hpp"
#include "core/vm.hpp"
#include "engine_family.hpp"

namespace solvane::engine_test {

// A demand that counts how often each attribute is read: tests use an
// attribute read as a probe that tells whether (and how often) a procedure
// ran, and the order of the reads as the order in which things ran.
struct CountingDemand : Demand {
    mutable std::map<std::string, int, std::less<>> reads;
    mutable std::vector<std::string> read_order;

    const Value* attr(std::string_view name) const {
        auto [entry, added] = reads.try_emplace(std::string(name), 0);
        ++entry->second;
        read_order.emplace_back(name);
        return Demand::attr(name);
    }
    int reads_of(std::string_view name) const {
        const auto found = reads.find(name);
        return found == reads.end() ? 0 : found->second;
    }
};

using P = Procedure<Family>;
using Pred = Predicate<Family>;
using Cond = MatrixCondition<Family>;
using Cell = MatrixCell<Family>;
using Row = MatrixRow<Family>;
using Program = VM<Family>;

// The formula of `code`, which must parse.
formulae::Formula formula(std::string_view code);

// Adds `procedure` under `index`, which must succeed.
void add(Program& program, ProcedureIndex index, P procedure);

// The step a table stores for `procedure`, whose sub-procedures are taken to
// be held at the slots numbered as their indexes.
template <class F = Family>
Step<F> compiled(Procedure<F> procedure) {
    VariableNames names;
    auto same_slot = [](ProcedureIndex index) { return Slot{index}; };
    return StepCompiler<F, decltype(same_slot)>(names, same_slot).compile(std::move(procedure));
}

// The message of an undefined result; "<value>" for a price, "<none>" for no message.
std::string message_of(const ProcessResult& result);

// What a run should give: a price, compared bit for bit except that any NaN
// matches any NaN (so -0.0 differs from 0.0), or an undefined result with its
// message ("<none>" for none).
struct Expected {
    std::optional<double> price;
    std::string message;

    static Expected price_of(double price) { return {price, {}}; }
    static Expected undefined(std::string message) { return {std::nullopt, std::move(message)}; }
};

::testing::AssertionResult gives(const ProcessResult& result, const Expected& expected);

}  // namespace solvane::engine_test
