#pragma once
// Variables as a running program sees them. Names are turned into small
// numbers once, when procedures are added to a table, so that looking a
// variable up while pricing is an array access.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace solvane {

// A variable name of one program, as a number from 0 up.
using VariableId = std::uint32_t;

struct Binding {
    VariableId variable;
    double value;
};

// Each variable at most once.
using Bindings = std::vector<Binding>;

// The names a program uses, each with its number.
class VariableNames {
public:
    // The number of `name`, given a new one if it has none yet.
    VariableId intern(std::string_view name);
    // How many names there are: every number is below this.
    std::size_t size() const noexcept { return ids_.size(); }

private:
    struct TransparentHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, VariableId, TransparentHash, std::equal_to<>> ids_;
};

// The variables in scope during one run, with an undo log. Scopes nest as
// procedures do: a procedure that binds variables for its sub-procedure takes
// a `mark`, binds, and `restore`s the mark when the sub-procedure returns, so
// no environment is ever copied and abandoning a branch needs nothing more.
class Environment {
public:
    // Makes room for the variables of a program with `variable_count` names. Only
    // call it while nothing is bound.
    void prepare(std::size_t variable_count) {
        if (slots_.size() < variable_count) slots_.resize(variable_count);
    }

    // The value bound to `variable`, or null.
    const double* find(VariableId variable) const noexcept {
        const Slot& slot = slots_[variable];
        return slot.bound ? &slot.value : nullptr;
    }

    std::size_t mark() const noexcept { return undo_.size(); }

    // Binds every variable of `bindings`, over whatever is bound.
    void bind(const Bindings& bindings) {
        for (const Binding& binding : bindings) set(binding);
    }

    // Binds the variables of `bindings` that nothing binds yet.
    void bind_defaults(const Bindings& bindings) {
        for (const Binding& binding : bindings) {
            if (!slots_[binding.variable].bound) set(binding);
        }
    }

    // Undoes every binding made since `mark` was taken.
    void restore(std::size_t mark) noexcept {
        while (undo_.size() > mark) {
            const Saved& saved = undo_.back();
            slots_[saved.variable] = saved.previous;
            undo_.pop_back();
        }
    }

private:
    struct Slot {
        double value = 0.0;
        bool bound = false;
    };
    struct Saved {
        VariableId variable;
        Slot previous;
    };

    void set(const Binding& binding) {
        undo_.push_back({binding.variable, slots_[binding.variable]});
        slots_[binding.variable] = {binding.value, true};
    }

    std::vector<Slot> slots_;
    std::vector<Saved> undo_;
};

}  // namespace solvane
