#pragma once
// The procedures a pricing program is made of, as the host builds them. A
// procedure names its sub-procedures by index; the table (`VM`) accepts it only
// once every index it names is already there.

#include <cstdint>
#include <optional>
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

template <SolvaneTypes F>
struct Procedure {
    struct ReturnConstant {
        double value;
    };
    // Prices as `Undefined` with `message` (or with none).
    struct ReturnUndefined {
        std::optional<std::string> message;
    };
    // The demand's attribute as a number.
    struct GetAttribute {
        std::string name;
    };
    // The variable's value where it is bound, else `default_value`.
    struct GetVariable {
        std::string name;
        double default_value;
    };
    // The sub-procedure's price rounded to `precision` decimal places.
    struct Round {
        std::uint8_t precision;
        RoundingMethod method;
        ProcedureIndex procedure;
    };
    struct Ceil {
        ProcedureIndex procedure;
    };
    struct Floor {
        ProcedureIndex procedure;
    };
    // The sub-procedure with `variables` bound over the current ones.
    struct SetEnv {
        VariableMap variables;
        ProcedureIndex procedure;
    };
    // The sub-procedure with `defaults` bound where nothing is bound yet.
    struct SetFallback {
        VariableMap defaults;
        ProcedureIndex procedure;
    };
    // The first branch whose predicate holds prices.
    struct MatchBranch {
        std::vector<Branch<F>> branches;
    };
    // Branches whose predicate holds are tried in order until one prices
    // without asking to backtrack.
    struct MatchBacktrackingBranch {
        std::vector<Branch<F>> branches;
    };
    // `formula`'s reference #N names the N-th entry of `procedures`, from 1.
    struct Formula {
        formulae::Formula formula;
        std::vector<ProcedureIndex> procedures;
    };
    struct Identity {
        ProcedureIndex procedure;
    };
    // The first row whose conditions all hold prices.
    struct Matrix {
        std::vector<MatrixRow<F>> rows;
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
        return std::visit([&vm](const auto& procedure) { return check(vm, procedure); }, body);
    }

private:
    template <class Table, class Single>
        requires requires(const Single& single) { single.procedure; }
    static std::optional<VMError> check(const Table& vm, const Single& single) {
        return vm.has_procedure(single.procedure);
    }
    template <class Table>
    static std::optional<VMError> check(const Table& vm, const MatchBranch& branching) {
        return check_branches(vm, branching.branches);
    }
    template <class Table>
    static std::optional<VMError> check(const Table& vm, const MatchBacktrackingBranch& branching) {
        return check_branches(vm, branching.branches);
    }
    template <class Table>
    static std::optional<VMError> check(const Table& vm, const Formula& formula) {
        return vm.has_all_procedures(formula.procedures);
    }
    // Constants, undefined results, attributes, variables and matrices name no procedure.
    template <class Table, class Leaf>
    static std::optional<VMError> check(const Table&, const Leaf&) {
        return std::nullopt;
    }

    template <class Table>
    static std::optional<VMError> check_branches(const Table& vm, std::span<const Branch<F>> branches) {
        for (const Branch<F>& branch : branches) {
            if (auto missing = vm.has_procedure(branch.procedure)) return missing;
        }
        return std::nullopt;
    }
};

}  // namespace solvane
