/*
 * Holds a table of procedures and evaluates them by plain recursion. `add_procedure` stores a
 * procedure only if every index it names is already in the table, so callees must be added before
 * their callers. `execute` builds a `Run` tied to the model and one demand. `Run` dispatches on
 * the body variant to one `evaluate` overload per kind and passes each scope a `Frame` copied from
 * its parent, so bindings never leak back up. Formulas are rebuilt from their postfix node list
 * into an index tree and walked recursively, with `Backtrack` and `MissingProcedure` outcomes
 * cutting the walk short.
 */
#include "engine_reference_model.hpp"

#include <cmath>
#include <span>
#include <variant>

namespace solvane::engine_test {
namespace {

using Kind = ModelOutcome::Kind;

// Builders for outcomes; `only` is for the two signal kinds, which carry neither a price nor a
// message.
ModelOutcome price(double value) { return {Kind::Price, value, std::nullopt}; }
ModelOutcome undefined(std::optional<std::string> message) { return {Kind::Undefined, 0.0, std::move(message)}; }
ModelOutcome only(Kind kind) { return {kind, 0.0, std::nullopt}; }
// Only these two kinds stop a formula at once; an `Undefined` operand still lets the other operand
// be evaluated first, so a signal on the right beats an undefined left operand.
bool ends_the_walk(const ModelOutcome& outcome) {
    return outcome.kind == Kind::Backtrack || outcome.kind == Kind::MissingProcedure;
}

// The indexes a procedure names, in its own order.
std::vector<ProcedureIndex> named_indexes(const P& procedure) {
    // Each `if constexpr` picks a body shape by the member it has: one `procedure`, a `branches`
    // list, or a `procedures` list. Bodies with none of them, such as constants, name nothing.
    return std::visit(
        [](const auto& body) -> std::vector<ProcedureIndex> {
            if constexpr (requires { body.procedure; }) {
                return {body.procedure};
            } else if constexpr (requires { body.branches; }) {
                std::vector<ProcedureIndex> targets;
                for (const auto& branch : body.branches) targets.push_back(branch.procedure);
                return targets;
            } else if constexpr (requires { body.procedures; }) {
                return body.procedures;
            } else {
                return {};
            }
        },
        procedure.body);
}

}  // namespace

// The missing-index check runs before the duplicate check, so a procedure that names an absent
// index under a taken index reports the missing one. A procedure that names its own new index is
// reported as missing, because it is not in the table yet.
std::optional<VMError> ReferenceModel::add_procedure(ProcedureIndex index, const P& procedure) {
    for (ProcedureIndex named : named_indexes(procedure)) {
        if (!procedures_.contains(named)) return VMError::missing_procedure(named);
    }
    if (procedures_.contains(index)) return VMError::duplicated_procedure(index);
    procedures_.emplace(index, procedure);
    return std::nullopt;
}

// Holds references to the model and the demand, so it must not outlive either; `execute` uses it
// as a temporary.
class ReferenceModel::Run {
public:
    Run(const ReferenceModel& model, const Demand& demand) : model_(model), demand_(demand) {}

    // The only way into a procedure: an unknown index gives the `MissingProcedure` signal, and any
    // other index is dispatched by body type to the overloads below.
    ModelOutcome evaluate(const Frame& frame, ProcedureIndex index) {
        const auto found = model_.procedures_.find(index);
        if (found == model_.procedures_.end()) return only(Kind::MissingProcedure);
        return std::visit([&](const auto& body) { return evaluate(frame, body); }, found->second.body);
    }

private:
    ModelOutcome evaluate(const Frame&, const P::ReturnConstant& p) { return price(p.value); }
    ModelOutcome evaluate(const Frame&, const P::ReturnUndefined& p) { return undefined(p.message); }
    // An absent attribute and a value that `Family::to_float` cannot convert give two different
    // undefined messages, both citing the name.
    ModelOutcome evaluate(const Frame&, const P::GetAttribute& p) {
        const Value* value = demand_.attr(p.name);
        if (value == nullptr) return undefined("Missing attribute " + p.name);
        if (auto number = Family::to_float(*value)) return price(*number);
        return undefined("Attribute " + p.name + " had the wrong type");
    }
    // Unlike a formula variable, an unbound name here is not an error: it falls back to the
    // procedure's `default_value`.
    ModelOutcome evaluate(const Frame& frame, const P::GetVariable& p) {
        const auto bound = frame.environment.find(p.name);
        return price(bound != frame.environment.end() ? bound->second : p.default_value);
    }
    // `priced` rounds only a price; undefined results and signals pass through as they are.
    ModelOutcome evaluate(const Frame& frame, const P::Round& p) {
        return priced(evaluate(frame, p.procedure), [&p](double x) { return round(p.method, x, p.precision); });
    }
    ModelOutcome evaluate(const Frame& frame, const P::Ceil& p) {
        return priced(evaluate(frame, p.procedure), [](double x) { return std::ceil(x); });
    }
    ModelOutcome evaluate(const Frame& frame, const P::Floor& p) {
        return priced(evaluate(frame, p.procedure), [](double x) { return std::floor(x); });
    }
    ModelOutcome evaluate(const Frame& frame, const P::SetEnv& p) {
        return evaluate(with_variables(frame, p.variables), p.procedure);
    }
    // The defaults only fill names the frame leaves unbound, because `with_defaults` copies the
    // frame's bindings over them.
    ModelOutcome evaluate(const Frame& frame, const P::SetFallback& p) {
        return evaluate(with_defaults(frame, p.defaults), p.procedure);
    }
    // The first branch whose predicate holds decides, and its outcome, a `Backtrack` included, is
    // returned unchanged. The frame keeps its backtracking level.
    ModelOutcome evaluate(const Frame& frame, const P::MatchBranch& p) {
        for (const auto& branch : p.branches) {
            if (branch.predicate.execute_predicate(demand_)) return evaluate(frame, branch.procedure);
        }
        return undefined("No branch matched");
    }
    // Each branch runs one level deeper, and a `Backtrack` from it moves on to the next matching
    // branch. When all are exhausted, only a nested choice (level above 1 after the increment)
    // passes `Backtrack` up. The outermost choice gives "No matching branch". For example, outer
    // level 0 runs its branches at 1; an inner choice there runs at 2 and, exhausted, backtracks
    // into the outer loop.
    ModelOutcome evaluate(const Frame& frame, const P::MatchBacktrackingBranch& p) {
        Frame deeper = frame;
        ++deeper.backtracking_level;
        for (const auto& branch : p.branches) {
            if (!branch.predicate.execute_predicate(demand_)) continue;
            ModelOutcome outcome = evaluate(deeper, branch.procedure);
            if (outcome.kind != Kind::Backtrack) return outcome;
        }
        if (deeper.backtracking_level > 1) return only(Kind::Backtrack);
        return undefined("No matching branch");
    }
    ModelOutcome evaluate(const Frame& frame, const P::Formula& p) {
        return evaluate_formula(frame, p.formula, p.procedures);
    }
    ModelOutcome evaluate(const Frame& frame, const P::Identity& p) { return evaluate(frame, p.procedure); }
    // Rows are tried in order and the first whose every condition cell holds wins; a row with no
    // condition cells always matches. Variable and default cells are gathered first, and a later
    // cell of the same name replaces an earlier one. A row formula gets no substeps, so any `#n`
    // in it gives an IndexError. With no row matched, a matrix inside a backtracking choice (level
    // above 0) backtracks; at level 0 it is undefined.
    ModelOutcome evaluate(const Frame& frame, const P::Matrix& p) {
        for (const Row& row : p.rows) {
            VariableMap variables, defaults;
            for (const Cell& cell : row.cells) {
                if (const auto* variable = std::get_if<Cell::Variable>(&cell.cell)) variables[variable->name] = variable->value;
                if (const auto* fallback = std::get_if<Cell::Default>(&cell.cell)) defaults[fallback->name] = fallback->value;
            }
            bool matches = true;
            for (const Cell& cell : row.cells) {
                const auto* condition = std::get_if<Cell::Condition>(&cell.cell);
                if (condition != nullptr && !condition->condition.matches(demand_)) {
                    matches = false;
                    break;
                }
            }
            if (!matches) continue;
            if (const double* fixed = std::get_if<double>(&row.result)) return price(*fixed);
            // Row variables override the frame's bindings, while row defaults sit beneath both, so
            // a name already bound by an enclosing `SetEnv` or `SetFallback` keeps its value over
            // the row's default.
            const Frame row_frame = with_defaults(with_variables(frame, variables), defaults);
            return evaluate_formula(row_frame, std::get<formulae::Formula>(row.result), {});
        }
        if (frame.backtracking_level > 0) return only(Kind::Backtrack);
        return undefined("Not matched row in matrix");
    }

    template <class Operation>
    static ModelOutcome priced(ModelOutcome outcome, Operation operation) {
        if (outcome.kind == Kind::Price) outcome.price = operation(outcome.price);
        return outcome;
    }

    static Frame with_variables(const Frame& frame, const VariableMap& variables) {
        Frame child = frame;
        for (const auto& [name, value] : variables) child.environment[name] = value;
        return child;
    }
    // The child starts from the defaults, and the parent's bindings are then copied over them, so
    // existing bindings win; the backtracking level is kept.
    static Frame with_defaults(const Frame& frame, const VariableMap& defaults) {
        Frame child{{defaults.begin(), defaults.end()}, frame.backtracking_level};
        for (const auto& [name, value] : frame.environment) child.environment[name] = value;
        return child;
    }

    // Each postfix node pops the indexes of its operands off `subtrees` (right before left for a
    // binary operation, left only for a negation), then pushes its own index. A node's index
    // therefore equals its postfix position, which lets `evaluate_node` read the flat node at the
    // same index, and the last node is the root. Example `a - b`: `a` is 0, `b` is 1, and `-` pops
    // right 1 and left 0, becoming root 2.
    ModelOutcome evaluate_formula(const Frame& frame, const formulae::Formula& formula,
                                  std::span<const ProcedureIndex> procedures) {
        const formulae::AST& ast = formula.ast();
        std::vector<Node> nodes;
        std::vector<std::size_t> subtrees;
        for (const formulae::AST::Node& flat : ast.postfix()) {
            Node node{flat.kind()};
            if (node.kind == formulae::NodeKind::BinaryOperation) {
                node.right = subtrees.back();
                subtrees.pop_back();
            }
            if (node.kind == formulae::NodeKind::BinaryOperation || node.kind == formulae::NodeKind::Negation) {
                node.left = subtrees.back();
                subtrees.pop_back();
            }
            subtrees.push_back(nodes.size());
            nodes.push_back(node);
        }
        return evaluate_node(frame, ast, nodes, nodes.size() - 1, procedures);
    }

    ModelOutcome evaluate_node(const Frame& frame, const formulae::AST& ast, const std::vector<Node>& nodes,
                               std::size_t at, std::span<const ProcedureIndex> procedures) {
        const formulae::AST::Node& flat = ast.postfix()[at];
        switch (flat.kind()) {
        // The name is resolved through `Family::resolve_variable_name` before the lookup, but the
        // message cites the name as written. Unlike `GetVariable`, an unbound name is undefined.
        case formulae::NodeKind::Variable: {
            const std::string name(ast.variable_name(flat));
            const auto bound = frame.environment.find(Family::resolve_variable_name(name));
            if (bound != frame.environment.end()) return price(bound->second);
            return undefined("Varible " + name + " is missing");
        }
        // `#n` is one-based into `procedures`: in the sample program, `#1` with `{5, 4}` evaluates
        // procedure 5. An index past the list gives "IndexError n".
        case formulae::NodeKind::Substep:
            if (flat.substep() - 1 < procedures.size()) return evaluate(frame, procedures[flat.substep() - 1]);
            return undefined("IndexError " + std::to_string(flat.substep()));
        case formulae::NodeKind::LiteralNumber: return price(flat.literal());
        // The left operand is evaluated completely first, and a signal from it skips the right
        // operand. After both are evaluated, an undefined left operand wins over an undefined
        // right one. The arithmetic is plain IEEE, so dividing by zero gives an infinity or NaN as
        // a price.
        case formulae::NodeKind::BinaryOperation: {
            ModelOutcome left = evaluate_node(frame, ast, nodes, nodes[at].left, procedures);
            if (ends_the_walk(left)) return left;
            ModelOutcome right = evaluate_node(frame, ast, nodes, nodes[at].right, procedures);
            if (ends_the_walk(right)) return right;
            if (left.kind == Kind::Undefined) return left;
            if (right.kind == Kind::Undefined) return right;
            switch (flat.binary_operator()) {
            case formulae::BinaryOperator::Add: return price(left.price + right.price);
            case formulae::BinaryOperator::Sub: return price(left.price - right.price);
            case formulae::BinaryOperator::Mult: return price(left.price * right.price);
            case formulae::BinaryOperator::Div: return price(left.price / right.price);
            }
            return left;
        }
        // Flips the sign of a price; any other outcome passes through unchanged.
        case formulae::NodeKind::Negation:
            return priced(evaluate_node(frame, ast, nodes, nodes[at].left, procedures), [](double x) { return -x; });
        }
        return undefined(std::nullopt);
    }

    const ReferenceModel& model_;
    const Demand& demand_;
};

::testing::AssertionResult same_outcome(const ProcessResult& engine, const ModelOutcome& model) {
    switch (model.kind) {
    case ModelOutcome::Kind::Price: return gives(engine, Expected::price_of(model.price));
    case ModelOutcome::Kind::Undefined: return gives(engine, Expected::undefined(model.message.value_or("<none>")));
    default: return ::testing::AssertionFailure() << "the model ends a run with a signal or an engine error";
    }
}

ModelOutcome ReferenceModel::execute(const Demand& demand, ProcedureIndex entry) const {
    // Evaluation starts from an empty frame at backtracking level 0. A missing procedure at any
    // depth becomes the same message the engine's `EngineError` reason gives.
    ModelOutcome outcome = Run(*this, demand).evaluate(Frame{}, entry);
    if (outcome.kind == Kind::MissingProcedure) return undefined("An error occurred");
    return outcome;
}

}  // namespace solvane::engine_test
