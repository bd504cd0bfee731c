#pragma once
// Pricing one demand: the evaluation of a table's steps.
//
// The evaluator never recurses on the shape of a program. It descends into a
// procedure's sub-procedure after pushing a continuation that says what to do
// with the outcome, and climbs back by popping continuations, so a chain of a
// million nested procedures or formula nodes costs heap, not stack. Procedures
// that only pass their sub-procedure's outcome on (identity, plain branching)
// push nothing at all.
//
// Scopes nest as continuations do: a procedure that binds variables pushes a
// continuation that undoes them (see `Environment`), and each backtracking
// branch procedure under way counts one level, so the environment and the
// backtracking level need no frames of their own.
//
// A table admits a procedure only once everything it names is stored, so
// below its entry a run never meets a missing procedure: the outcome of a step
// is a result or the backtracking signal, never an engine error.

#include <cassert>
#include <cmath>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/demand.hpp"
#include "core/formulae/ast.hpp"
#include "core/key_index.hpp"
#include "core/keyed_lists.hpp"
#include "core/result.hpp"
#include "core/rounding.hpp"
#include "core/steps.hpp"
#include "core/types.hpp"
#include "core/variables.hpp"
#include "core/workspace.hpp"

namespace solvane {

// One run of a program for one demand, on the calling thread.
template <SolvaneTypes F, PriceDemand<F> D>
class Process {
public:
    Process(const StepTable<F>& steps, std::size_t variable_count, const D& demand, Workspace<F>& workspace)
        : steps_(steps), demand_(demand), workspace_(workspace) {
        workspace_.environment.prepare(variable_count);
    }

    // Prices the demand from `entry`. A backtracking signal cannot come out:
    // only a backtracking branch procedure under way lets one be raised, and it
    // absorbs it.
    ProcessResult execute(const Step<F>& entry) {
        const Step<F>* next = &entry;
        for (;;) {
            while (next != nullptr) next = enter(*next);
            if (workspace_.continuations.empty()) break;
            next = resume();
        }
        assert(!backtracking_);
        return ProcessResult(outcome_);
    }

private:
    using S = Step<F>;
    using Kind = typename Continuation<F>::Kind;

    // Starts a step. Returns the step to descend into next, or null once the
    // step's outcome is in `outcome_`/`backtracking_`.
    const S* enter(const S& step) {
        return std::visit([this](const auto& body) { return enter(body); }, step.body);
    }

    const S* enter(const typename S::Constant& step) { return finish(ResultView::value(step.value)); }

    const S* enter(const typename S::Undefined& step) {
        return finish(step.title ? ResultView::undefined(UndefinedReason::Titled, *step.title)
                                 : ResultView::undefined(UndefinedReason::Unexplained));
    }

    const S* enter(const typename S::Attribute& step) {
        const typename F::Value* attribute = demand_.attr(step.name);
        if (attribute == nullptr) return finish(ResultView::undefined(UndefinedReason::MissingAttribute, step.name));
        if (auto number = F::to_float(*attribute)) return finish(ResultView::value(*number));
        return finish(ResultView::undefined(UndefinedReason::AttributeWrongType, step.name));
    }

    const S* enter(const typename S::Variable& step) {
        const double* bound = workspace_.environment.find(step.variable);
        return finish(ResultView::value(bound != nullptr ? *bound : step.fallback));
    }

    const S* enter(const typename S::Round& step) {
        push({.kind = Kind::Round, .origin = {.round = &step}, .position = 0});
        return &steps_[step.child];
    }

    const S* enter(const typename S::Ceil& step) {
        push({.kind = Kind::Ceil, .origin = {.none = nullptr}, .position = 0});
        return &steps_[step.child];
    }

    const S* enter(const typename S::Floor& step) {
        push({.kind = Kind::Floor, .origin = {.none = nullptr}, .position = 0});
        return &steps_[step.child];
    }

    const S* enter(const typename S::SetEnv& step) {
        push_restore();
        workspace_.environment.bind(step.variables);
        return &steps_[step.child];
    }

    const S* enter(const typename S::SetFallback& step) {
        push_restore();
        workspace_.environment.bind_defaults(step.defaults);
        return &steps_[step.child];
    }

    // Plain branching passes on whatever the chosen branch gives, so it needs
    // no continuation: the branch's outcome, signal included, is its own.
    const S* enter(const typename S::Branching& step) {
        CandidateWalk walk(step.branches.index);
        if (const CompiledBranch<F>* branch = next_holding_branch(step.branches, walk)) return &steps_[branch->target];
        return finish(ResultView::undefined(UndefinedReason::NoBranchMatched));
    }

    const S* enter(const typename S::BacktrackingBranching& step) {
        ++backtracking_level_;
        push({.kind = Kind::Backtracking, .origin = {.branching = &step}, .position = 0,
              .progress = {.branches = CandidateWalk(step.branches.index)}});
        return try_next_branch();
    }

    // The next branch of `walk`, in list order, whose predicate holds; null when none is left.
    const CompiledBranch<F>* next_holding_branch(const CompiledBranches<F>& branches, CandidateWalk& walk) {
        auto key = [&] { return key_probe<F>(demand_.attr(branches.key)); };
        while (const auto position = walk.next(branches.index, branches.list.size(), key)) {
            const CompiledBranch<F>& branch = branches.list[*position];
            if (branch.predicate.execute_predicate(demand_)) return &branch;
        }
        return nullptr;
    }

    const S* enter(const typename S::Formula& step) {
        push_formula(step.formula, step.children);
        return continue_formula();
    }

    const S* enter(const typename S::Identity& step) { return &steps_[step.child]; }

    const S* enter(const typename S::Matrix& step) {
        workspace_.matrix_attributes.assign(step.attributes.size(), {});
        CandidateWalk walk(step.index);
        auto key = [&] { return key_probe<F>(matrix_attribute(step, step.key_attribute)); };
        while (const auto position = walk.next(step.index, step.rows.size(), key)) {
            const CompiledRow<F>& row = step.rows[*position];
            if (!row_matches(step, row)) continue;
            if (const double* fixed = std::get_if<double>(&row.result)) return finish(ResultView::value(*fixed));
            // The row's variables override the current ones, and its defaults
            // fill what is still unbound.
            push_restore();
            workspace_.environment.bind(row.variables);
            workspace_.environment.bind_defaults(row.defaults);
            push_formula(std::get<CompiledFormula>(row.result), {});
            return continue_formula();
        }
        // Inside a backtracking branch procedure, a matrix without a price
        // sends that procedure on to its next branch.
        if (backtracking_level_ > 0) return signal_backtracking();
        return finish(ResultView::undefined(UndefinedReason::NoMatrixRowMatched));
    }

    // Tests the row's conditions in order.
    bool row_matches(const typename S::Matrix& matrix, const CompiledRow<F>& row) {
        for (const CompiledCondition<F>& compiled : row.conditions) {
            auto attribute_of = [&](std::string_view) { return matrix_attribute(matrix, compiled.attribute); };
            if (!compiled.condition.matches(demand_, attribute_of)) return false;
        }
        return true;
    }

    // The demand's value of the matrix's attribute number `attribute`. The
    // demand is asked for an attribute once per matrix evaluation, not once per row.
    const typename F::Value* matrix_attribute(const typename S::Matrix& matrix, std::uint32_t attribute) {
        AttributeRead<F>& read = workspace_.matrix_attributes[attribute];
        if (!read.done) read = {demand_.attr(matrix.attributes[attribute]), true};
        return read.value;
    }

    // Hands the outcome of a sub-procedure to the innermost continuation.
    // Returns the step to descend into next, or null to go on climbing.
    const S* resume() {
        Continuation<F>& top = workspace_.continuations.back();
        switch (top.kind) {
        case Kind::Round: {
            const auto& round_step = *top.origin.round;
            pop();
            return map_price([&round_step](double price) {
                return round(round_step.method, price, round_step.precision);
            });
        }
        case Kind::Ceil: pop(); return map_price([](double price) { return std::ceil(price); });
        case Kind::Floor: pop(); return map_price([](double price) { return std::floor(price); });
        case Kind::Restore:
            workspace_.environment.restore(top.position);
            pop();
            return nullptr;
        case Kind::Backtracking:
            if (backtracking_) {
                backtracking_ = false;
                return try_next_branch();
            }
            --backtracking_level_;
            pop();
            return nullptr;
        case Kind::Formula:
            if (backtracking_) {
                // The formula is abandoned: its remaining operands are not evaluated.
                std::vector<ResultView>& operands = workspace_.operands;
                operands.erase(operands.begin() + top.progress.formula.operand_base, operands.end());
                pop();
                return nullptr;
            }
            workspace_.operands.push_back(outcome_);
            return continue_formula();
        }
        return nullptr;
    }

    // Descends into the next branch left in the innermost backtracking
    // continuation's walk whose predicate holds. When none is left the
    // procedure is exhausted: inside another backtracking branch procedure it
    // asks that one to backtrack in turn, otherwise it gives up.
    const S* try_next_branch() {
        Continuation<F>& top = workspace_.continuations.back();
        const CompiledBranches<F>& branches = top.origin.branching->branches;
        if (const CompiledBranch<F>* branch = next_holding_branch(branches, top.progress.branches)) {
            return &steps_[branch->target];
        }
        pop();
        --backtracking_level_;
        if (backtracking_level_ > 0) return signal_backtracking();
        return finish(ResultView::undefined(UndefinedReason::NoMatchingBranch));
    }

    // Walks the innermost formula continuation's nodes from its position on,
    // until a sub-procedure reference is met (returns that sub-procedure) or
    // the formula is done (returns null with its outcome).
    const S* continue_formula() {
        Continuation<F>& top = workspace_.continuations.back();
        const CompiledFormula& compiled = *top.origin.formula;
        const formulae::AST& ast = compiled.formula.ast();
        const std::span<const formulae::AST::Node> nodes = ast.postfix();
        std::vector<ResultView>& operands = workspace_.operands;
        for (std::size_t position = top.position; position < nodes.size(); ++position) {
            const formulae::AST::Node& node = nodes[position];
            switch (node.kind()) {
            case formulae::NodeKind::Variable: {
                const double* bound = workspace_.environment.find(compiled.variables[position]);
                operands.push_back(bound != nullptr ? ResultView::value(*bound)
                                                    : ResultView::undefined(UndefinedReason::MissingVariable,
                                                                               ast.variable_name(node)));
                break;
            }
            case formulae::NodeKind::Substep: {
                // #N names the N-th sub-procedure, from 1.
                const std::size_t number = node.substep();
                if (number >= 1 && number <= top.progress.formula.children.size()) {
                    top.position = position + 1;
                    return &steps_[top.progress.formula.children[number - 1]];
                }
                operands.push_back(ResultView::undefined(UndefinedReason::SubstepOutOfRange, {}, number));
                break;
            }
            case formulae::NodeKind::LiteralNumber: operands.push_back(ResultView::value(node.literal())); break;
            case formulae::NodeKind::BinaryOperation: {
                const ResultView right = operands.back();
                operands.pop_back();
                apply(node.binary_operator(), operands.back(), right);
                break;
            }
            case formulae::NodeKind::Negation: operands.back() = -operands.back(); break;
            }
        }
        outcome_ = operands.back();
        operands.pop_back();
        pop();
        return nullptr;
    }

    static void apply(formulae::BinaryOperator op, ResultView& left, const ResultView& right) noexcept {
        switch (op) {
        case formulae::BinaryOperator::Add: left += right; return;
        case formulae::BinaryOperator::Sub: left -= right; return;
        case formulae::BinaryOperator::Mult: left *= right; return;
        case formulae::BinaryOperator::Div: left /= right; return;
        }
    }

    // Applies `operation` to a price; an undefined outcome or a signal passes as it is.
    template <class Operation>
    const S* map_price(Operation operation) {
        if (!backtracking_ && outcome_.is_value()) outcome_ = ResultView::value(operation(outcome_.number()));
        return nullptr;
    }

    const S* finish(ResultView outcome) {
        outcome_ = outcome;
        return nullptr;
    }

    const S* signal_backtracking() {
        backtracking_ = true;
        return nullptr;
    }

    void push(Continuation<F> continuation) { workspace_.continuations.push_back(continuation); }

    void push_restore() {
        push({.kind = Kind::Restore, .origin = {.none = nullptr}, .position = workspace_.environment.mark()});
    }

    void push_formula(const CompiledFormula& formula, std::span<const Slot> children) {
        push({.kind = Kind::Formula,
              .origin = {.formula = &formula},
              .position = 0,
              .progress = {.formula = {.operand_base = workspace_.operands.size(), .children = children}}});
    }

    void pop() noexcept { workspace_.continuations.pop_back(); }

    const StepTable<F>& steps_;
    const D& demand_;
    Workspace<F>& workspace_;
    ResultView outcome_ = ResultView::undefined(UndefinedReason::Unexplained);
    bool backtracking_ = false;
    // How many backtracking branch procedures are under way. Wide enough never
    // to wrap: any depth of nesting behaves alike.
    std::size_t backtracking_level_ = 0;
};

}  // namespace solvane
