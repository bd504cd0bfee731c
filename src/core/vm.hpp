#pragma once
// A pricing program: the table of its procedures by index, filled bottom-up,
// and evaluated for one demand at a time, from any number of threads at once.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>

#include "core/demand.hpp"
#include "core/procedures.hpp"
#include "core/process.hpp"
#include "core/result.hpp"
#include "core/steps.hpp"
#include "core/types.hpp"
#include "core/variables.hpp"

namespace solvane {

// Throws std::logic_error: a procedure named `index` without the table's
// check having found it there, which only a fault of the engine can do.
[[noreturn]] void fail_unchecked_procedure(ProcedureIndex index);

template <SolvaneTypes F>
class VM {
public:
    VM() = default;

    // An empty table sized for `capacity` procedures. The capacity is only a
    // hint: a table may hold more, and room is reserved for a bounded number
    // of them at most, so that any capacity gives a usable table.
    static VM with_capacity(std::size_t capacity) {
        VM vm;
        vm.slots_.reserve(std::min(capacity, max_reserved_procedures));
        return vm;
    }

    std::optional<VMError> has_procedure(ProcedureIndex procedure) const {
        if (slots_.contains(procedure)) return std::nullopt;
        return VMError::missing_procedure(procedure);
    }

    // Stores `procedure` under `index` and gives back `index`. Refuses, leaving
    // the table as it was, a procedure naming an index the table lacks
    // (`MissingProcedure`, checked first) or an `index` already taken
    // (`DuplicatedProcedure`). So a procedure can only name procedures added
    // before it, and a program never holds a cycle.
    std::variant<ProcedureIndex, VMError> add_procedure(ProcedureIndex index, Procedure<F> procedure) {
        if (auto missing = procedure.vm_has_subprocedures(*this)) return *missing;
        if (slots_.contains(index)) return VMError::duplicated_procedure(index);
        auto slot_of = [this](ProcedureIndex sub_procedure) { return checked_slot(sub_procedure); };
        Step<F> step = StepCompiler<F, decltype(slot_of)>(names_, slot_of).compile(std::move(procedure));
        slots_.emplace(index, steps_.size());
        try {
            steps_.push_back(std::move(step));
        } catch (...) {
            slots_.erase(index);
            throw;
        }
        return index;
    }

    // Prices `demand` with the procedure stored under `procedure`; `Undefined`
    // "An error occurred" when nothing is stored there.
    template <PriceDemand<F> D>
    ProcessResult execute(const D& demand, ProcedureIndex procedure) const {
        const auto found = slots_.find(procedure);
        if (found == slots_.end()) return ProcessResult(ResultView::undefined(UndefinedReason::EngineError));
        WorkspaceLease<F> lease;
        return Process<F, D>(steps_, names_.size(), demand, lease.workspace()).execute(steps_[found->second]);
    }

    // A deep copy: the two tables share nothing.
    VM clone() const { return *this; }

private:
    // The slot of a procedure that `add_procedure` has found in the table.
    // Out of line: inlined into the step compiler, its failure branch makes
    // GCC 12 warn of uninitialised variants where there are none.
    [[gnu::noinline]] Slot checked_slot(ProcedureIndex procedure) const {
        const auto found = slots_.find(procedure);
        if (found == slots_.end()) fail_unchecked_procedure(procedure);
        return found->second;
    }

    static constexpr std::size_t max_reserved_procedures = std::size_t{1} << 16;

    std::unordered_map<ProcedureIndex, Slot> slots_;
    StepTable<F> steps_;
    VariableNames names_;
};

}  // namespace solvane
