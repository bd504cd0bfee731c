#pragma once
// Pricing as the plainest possible evaluator does it: recursion over
// procedures and formula trees, and a frame per scope that owns a full copy of
// its variables. Slow and simple on purpose, so that the engine's iterative
// evaluator with its shared environment and undo log can be checked against it.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine_test_family.hpp"

namespace solvane::engine_test {

// What evaluating a procedure gives in the model.
struct ModelOutcome {
    enum class Kind { Price, Undefined, Backtrack, MissingProcedure };

    Kind kind;
    double price = 0.0;
    std::optional<std::string> message;
};

class ReferenceModel {
public:
    // Accepts `procedure` under `index` unless it names an index not in the
    // table (the first one, in its own order) or `index` is taken.
    std::optional<VMError> add_procedure(ProcedureIndex index, const P& procedure);

    // What pricing `demand` from `entry` gives: a price or an undefined result.
    ModelOutcome execute(const Demand& demand, ProcedureIndex entry) const;

private:
    struct Frame {
        std::unordered_map<std::string, double> environment;
        unsigned backtracking_level = 0;
    };
    // A formula tree rebuilt with child links from the flat postfix form.
    struct Node {
        formulae::NodeKind kind;
        std::size_t left = 0, right = 0;
    };
    class Run;

    std::map<ProcedureIndex, P> procedures_;
};

// The engine's result against the model's outcome, which is a price or an
// undefined result: the signal never reaches the root. A title "<none>", the
// stand-in for no message, would pass for no message.
::testing::AssertionResult same_outcome(const ProcessResult& engine, const ModelOutcome& model);

}  // namespace solvane::engine_test
