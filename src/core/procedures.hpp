#pragma once
// The procedures a pricing program is made of, as the host builds them. A
// procedure names its sub-procedures by index; the table (`VM`) accepts it only
// once every index it names is already there.

#include <cstdint>
#include <concepts>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/formulae/ast.hpp"
#include "core/predicates.hpp"
#include "core/result.hpp"
#include "core/rounding.hpp"
#include "core/types.hpp"

namespace solvane {

// Variable name to value: the bindings of `SetEnv`, the defaults of `SetFallback`.
using VariableMap = std::unordered_map<std::string, double>;

// A branch of a branching procedure: when `predicate` holds, `procedure` prices.
template <SolvaneTypes F>
struct Branch {
    Predicate<F> predicate;
    ProcedureIndex procedure;
};

// One cell of a matrix row.
template <SolvaneTypes F>
struct MatrixCell {
    // The row matches only if every condition holds.
    struct Condition {
        MatrixCondition<F> condition;
    };
    // Overrides the variable while the row's result formula is evaluated.
    struct Variable {
        std::string name;
        double value;
    };
    // Sets the variable only where it is otherwise unset.
    struct Default {
        std::string name;
        double value;
    };

    std::variant<Condition, Variable, Default> cell;
};

// A matrix row: its cells, in any order, and its result, a formula (evaluated
// with the row's variables and defaults and no sub-procedures) or a fixed number.
template <SolvaneTypes F>
struct MatrixRow {
    std::vector<MatrixCell<F>> cells;
    std::variant<formulae::Formula, double> result;
};

// A kind of procedure states which procedures it names (the ones it prices
// through), in its own order, so that a table can check them all before it
// takes the procedure. Every kind must say so, naming nothing included: a
// kind that does not state it cannot be checked, and does not compile.
template <class Kind>
concept NamesItsProcedures = requires(const Kind& kind) {
    { kind.named_procedures() } -> std::ranges::input_range;
    requires std::same_as<std::ranges::range_value_t<decltype(kind.named_procedures())>, ProcedureIndex>;
};

template <SolvaneTypes F>
struct Procedure {
    struct ReturnConstant {
        double value;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {}; }
    };
    // Prices as `Undefined` with `message` (or with none).
    struct ReturnUndefined {
        std::optional<std::string> message;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {}; }
    };
    // The demand's attribute as a number.
    struct GetAttribute {
        std::string name;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {}; }
    };
    // The variable's value where it is bound, else `default_value`.
    struct GetVariable {
        std::string name;
        double default_value;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {}; }
    };
    // The sub-procedure's price rounded to `precision` decimal places.
    struct Round {
        std::uint8_t precision;
        RoundingMethod method;
        ProcedureIndex procedure;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {&procedure, 1}; }
    };
    struct Ceil {
        ProcedureIndex procedure;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {&procedure, 1}; }
    };
    struct Floor {
        ProcedureIndex procedure;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {&procedure, 1}; }
    };
    // The sub-procedure with `variables` bound over the current ones.
    struct SetEnv {
        VariableMap variables;
        ProcedureIndex procedure;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {&procedure, 1}; }
    };
    // The sub-procedure with `defaults` bound where nothing is bound yet.
    struct SetFallback {
        VariableMap defaults;
        ProcedureIndex procedure;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {&procedure, 1}; }
    };
    // The first branch whose predicate holds prices.
    struct MatchBranch {
        std::vector<Branch<F>> branches;
        auto named_procedures() const { return branches | std::views::transform(&Branch<F>::procedure); }
    };
    // Branches whose predicate holds are tried in order until one prices
    // without asking to backtrack.
    struct MatchBacktrackingBranch {
        std::vector<Branch<F>> branches;
        auto named_procedures() const { return branches | std::views::transform(&Branch<F>::procedure); }
    };
    // `formula`'s reference #N names the N-th entry of `procedures`, from 1.
    struct Formula {
        formulae::Formula formula;
        std::vector<ProcedureIndex> procedures;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return procedures; }
    };
    struct Identity {
        ProcedureIndex procedure;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {&procedure, 1}; }
    };
    // The first row whose conditions all hold prices.
    struct Matrix {
        std::vector<MatrixRow<F>> rows;
        std::span<const ProcedureIndex> named_procedures() const noexcept { return {}; }
    };

    std::variant<ReturnConstant, ReturnUndefined, GetAttribute, GetVariable, Round, Ceil, Floor, SetEnv,
                 SetFallback, MatchBranch, MatchBacktrackingBranch, Formula, Identity, Matrix>
        body;

    static Procedure match_branch(std::vector<Branch<F>> branches) { return {MatchBranch{std::move(branches)}}; }
    static Procedure match_backtracking_branch(std::vector<Branch<F>> branches) {
        return {MatchBacktrackingBranch{std::move(branches)}};
    }

    // Whether every procedure index this procedure names is in `vm`; if not, the
    // first absent one, in the procedure's own order (branch order, list order).
    template <class Table>
    std::optional<VMError> vm_has_subprocedures(const Table& vm) const {
        return std::visit(
            [&vm](const NamesItsProcedures auto& kind) -> std::optional<VMError> {
                for (const ProcedureIndex procedure : kind.named_procedures()) {
                    if (auto missing = vm.has_procedure(procedure)) return missing;
                }
                return std::nullopt;
            },
            body);
    }
};

}  // namespace solvane
