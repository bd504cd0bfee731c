#pragma once
// Procedures in the form a table stores them for pricing: sub-procedures are
// resolved to the slot where the table holds them, variable names to their
// numbers, and each matrix row's variables and defaults are gathered once. A
// table only grows and never replaces a procedure, so a slot never changes.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/formulae/ast.hpp"
#include "core/key_index.hpp"
#include "core/keyed_lists.hpp"
#include "core/predicates.hpp"
#include "core/procedures.hpp"
#include "core/rounding.hpp"
#include "core/types.hpp"
#include "core/variables.hpp"

namespace solvane {

// Where a table holds a procedure: positions from 0 in order of addition.
using Slot = std::size_t;

// A formula with the variable number of each of its Variable nodes.
struct CompiledFormula {
    formulae::Formula formula;
    // Indexed by node position; meaningful for Variable nodes only.
    std::vector<VariableId> variables;
};

template <SolvaneTypes F>
struct CompiledBranch {
    Predicate<F> predicate;
    Slot target;
};

template <SolvaneTypes F>
struct CompiledBranches {
    std::vector<CompiledBranch<F>> list;
    // For a long list testing one attribute for equality: the branches by the
    // value the attribute `key` must have.
    std::optional<KeyIndex> index;
    std::string key;
};

template <SolvaneTypes F>
struct CompiledCondition {
    MatrixCondition<F> condition;
    // An attribute condition's attribute: its position in the matrix's list.
    std::uint32_t attribute;
};

template <SolvaneTypes F>
struct CompiledRow {
    std::vector<CompiledCondition<F>> conditions;
    Bindings variables;
    Bindings defaults;
    std::variant<CompiledFormula, double> result;
};

template <SolvaneTypes F>
struct Step {
    struct Constant {
        double value;
    };
    struct Undefined {
        std::optional<std::string> title;
    };
    struct Attribute {
        std::string name;
    };
    struct Variable {
        VariableId variable;
        double fallback;
    };
    struct Round {
        Slot child;
        std::uint8_t precision;
        RoundingMethod method;
    };
    struct Ceil {
        Slot child;
    };
    struct Floor {
        Slot child;
    };
    struct SetEnv {
        Bindings variables;
        Slot child;
    };
    struct SetFallback {
        Bindings defaults;
        Slot child;
    };
    struct Branching {
        CompiledBranches<F> branches;
    };
    struct BacktrackingBranching {
        CompiledBranches<F> branches;
    };
    struct Formula {
        CompiledFormula formula;
        std::vector<Slot> children;
    };
    struct Identity {
        Slot child;
    };
    struct Matrix {
        std::vector<CompiledRow<F>> rows;
        // The attributes the rows' conditions read, each once.
        std::vector<std::string> attributes;
        // For a long matrix testing one attribute for equality: the rows by
        // the value that attribute, `attributes[key_attribute]`, must have.
        std::optional<KeyIndex> index;
        std::uint32_t key_attribute = 0;
    };

    std::variant<Constant, Undefined, Attribute, Variable, Round, Ceil, Floor, SetEnv, SetFallback, Branching,
                 BacktrackingBranching, Formula, Identity, Matrix>
        body;
};

// A table's steps by slot. A deque never moves what it holds, so texts that an
// undefined outcome cites stay where they are while the table grows.
template <SolvaneTypes F>
using StepTable = std::deque<Step<F>>;

// Turns host procedures into steps. `slot_of` gives the slot of a procedure
// index that the table holds; every index a procedure names must be held.
template <SolvaneTypes F, class SlotOf>
class StepCompiler {
public:
    StepCompiler(VariableNames& names, SlotOf slot_of) : names_(names), slot_of_(std::move(slot_of)) {}

    Step<F> compile(Procedure<F>&& procedure) {
        return std::visit([this](auto&& body) { return Step<F>{compile(std::move(body))}; },
                          std::move(procedure.body));
    }

private:
    using P = Procedure<F>;
    using S = Step<F>;

    S::Constant compile(typename P::ReturnConstant&& p) { return {p.value}; }
    S::Undefined compile(typename P::ReturnUndefined&& p) { return {std::move(p.message)}; }
    S::Attribute compile(typename P::GetAttribute&& p) { return {std::move(p.name)}; }
    S::Variable compile(typename P::GetVariable&& p) { return {names_.intern(p.name), p.default_value}; }
    S::Round compile(typename P::Round&& p) { return {slot_of_(p.procedure), p.precision, p.method}; }
    S::Ceil compile(typename P::Ceil&& p) { return {slot_of_(p.procedure)}; }
    S::Floor compile(typename P::Floor&& p) { return {slot_of_(p.procedure)}; }
    S::SetEnv compile(typename P::SetEnv&& p) { return {bindings(p.variables), slot_of_(p.procedure)}; }
    S::SetFallback compile(typename P::SetFallback&& p) { return {bindings(p.defaults), slot_of_(p.procedure)}; }
    S::Branching compile(typename P::MatchBranch&& p) { return {branches(std::move(p.branches))}; }
    S::BacktrackingBranching compile(typename P::MatchBacktrackingBranch&& p) {
        return {branches(std::move(p.branches))};
    }
    S::Formula compile(typename P::Formula&& p) {
        std::vector<Slot> children;
        children.reserve(p.procedures.size());
        for (ProcedureIndex index : p.procedures) children.push_back(slot_of_(index));
        return {formula(std::move(p.formula)), std::move(children)};
    }
    S::Identity compile(typename P::Identity&& p) { return {slot_of_(p.procedure)}; }
    S::Matrix compile(typename P::Matrix&& p) {
        MatrixAttributeNames attributes;
        std::vector<CompiledRow<F>> rows;
        rows.reserve(p.rows.size());
        for (MatrixRow<F>& row : p.rows) rows.push_back(compile_row(std::move(row), attributes));
        std::optional<ChosenKey> key = choose_key<F>(rows.size(), [&rows](std::size_t position, auto&& test) {
            for (const CompiledCondition<F>& compiled : rows[position].conditions) {
                if (const auto* is = std::get_if<typename MatrixCondition<F>::AttributeIs>(&compiled.condition.test)) {
                    test(is->name, is->expected);
                }
            }
        });
        if (!key) return {std::move(rows), std::move(attributes).names(), std::nullopt, 0};
        const std::uint32_t key_attribute = attributes.number_of(key->name);
        return {std::move(rows), std::move(attributes).names(), std::move(key->index), key_attribute};
    }

    Bindings bindings(const VariableMap& map) {
        Bindings result;
        result.reserve(map.size());
        for (const auto& [name, value] : map) result.push_back({names_.intern(name), value});
        return result;
    }

    CompiledBranches<F> branches(std::vector<Branch<F>>&& source) {
        std::vector<CompiledBranch<F>> list;
        list.reserve(source.size());
        for (Branch<F>& branch : source) list.push_back({std::move(branch.predicate), slot_of_(branch.procedure)});
        std::optional<ChosenKey> key = choose_key<F>(list.size(), [&list](std::size_t position, auto&& test) {
            using Matches = typename Predicate<F>::MatchesAttributes;
            if (const auto* matches = std::get_if<Matches>(&list[position].predicate.test)) {
                test(matches->name, matches->expected);
            }
        });
        if (!key) return {std::move(list), std::nullopt, {}};
        return {std::move(list), std::move(key->index), std::move(key->name)};
    }

    // The key of a formula variable is the family's resolution of its name; the
    // resolution is pure, so it is applied here once rather than per lookup.
    CompiledFormula formula(formulae::Formula&& source) {
        const formulae::AST& ast = source.ast();
        std::vector<VariableId> variables(ast.postfix().size());
        for (std::size_t position = 0; position < variables.size(); ++position) {
            const formulae::AST::Node& node = ast.postfix()[position];
            if (node.kind() == formulae::NodeKind::Variable) {
                variables[position] = names_.intern(F::resolve_variable_name(ast.variable_name(node)));
            }
        }
        return {std::move(source), std::move(variables)};
    }

    // Numbers the attributes that a matrix's conditions read, in order of first use.
    class MatrixAttributeNames {
    public:
        std::uint32_t number(const MatrixCondition<F>& condition) {
            return std::visit(
                [this](const auto& test) -> std::uint32_t {
                    if constexpr (requires { test.name; }) {
                        auto [entry, added] = numbers_.try_emplace(test.name, static_cast<std::uint32_t>(names_.size()));
                        if (added) names_.push_back(test.name);
                        return entry->second;
                    } else {
                        return 0;  // reads no attribute
                    }
                },
                condition.test);
        }
        // The number of `name`, which a condition reads.
        std::uint32_t number_of(const std::string& name) const { return numbers_.find(name)->second; }
        std::vector<std::string> names() && { return std::move(names_); }

    private:
        std::vector<std::string> names_;
        std::unordered_map<std::string, std::uint32_t> numbers_;
    };

    CompiledRow<F> compile_row(MatrixRow<F>&& row, MatrixAttributeNames& attributes) {
        std::vector<CompiledCondition<F>> conditions;
        LaterCellWins variables(names_), defaults(names_);
        for (MatrixCell<F>& cell : row.cells) {
            if (auto* condition = std::get_if<typename MatrixCell<F>::Condition>(&cell.cell)) {
                const std::uint32_t attribute = attributes.number(condition->condition);
                conditions.push_back({std::move(condition->condition), attribute});
            } else if (auto* variable = std::get_if<typename MatrixCell<F>::Variable>(&cell.cell)) {
                variables.set(variable->name, variable->value);
            } else {
                const auto& fallback = std::get<typename MatrixCell<F>::Default>(cell.cell);
                defaults.set(fallback.name, fallback.value);
            }
        }
        return {std::move(conditions), std::move(variables).bindings(), std::move(defaults).bindings(),
                row_result(std::move(row.result))};
    }

    std::variant<CompiledFormula, double> row_result(std::variant<formulae::Formula, double>&& result) {
        if (const double* fixed = std::get_if<double>(&result)) return *fixed;
        return formula(std::get<formulae::Formula>(std::move(result)));
    }

    // Gathers the variable or default cells of a row: a later cell of a name
    // replaces the earlier one's value.
    class LaterCellWins {
    public:
        explicit LaterCellWins(VariableNames& names) : names_(names) {}

        void set(const std::string& name, double value) {
            const VariableId variable = names_.intern(name);
            auto [position, added] = positions_.try_emplace(variable, bindings_.size());
            if (added) {
                bindings_.push_back({variable, value});
            } else {
                bindings_[position->second].value = value;
            }
        }
        Bindings bindings() && { return std::move(bindings_); }

    private:
        VariableNames& names_;
        Bindings bindings_;
        std::unordered_map<VariableId, std::size_t> positions_;
    };

    VariableNames& names_;
    SlotOf slot_of_;
};

}  // namespace solvane
