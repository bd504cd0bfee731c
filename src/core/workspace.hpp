#pragma once
// The working memory of pricing runs: what is left to do at each level of
// the program being priced, the operands of formulas under way and the
// variables in scope. It is kept per thread and reused, so that a run
// allocates nothing once the vectors have grown to the program's needs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "core/key_index.hpp"
#include "core/result.hpp"
#include "core/steps.hpp"
#include "core/thread_slot.hpp"
#include "core/types.hpp"
#include "core/variables.hpp"

namespace solvane {

// What is left to do once a sub-procedure has an outcome.
template <SolvaneTypes F>
struct Continuation {
    enum class Kind : std::uint8_t {
        Round,         // round a price
        Ceil,          // take a price's ceiling
        Floor,         // take a price's floor
        Restore,       // undo the bindings made since `position`
        Backtracking,  // try the branches left in `progress` if asked to backtrack
        Formula,       // go on with the formula from node `position`
    };

    Kind kind;
    union {
        const typename Step<F>::Round* round;
        const typename Step<F>::BacktrackingBranching* branching;
        const CompiledFormula* formula;
        std::nullptr_t none;
    } origin;
    std::size_t position;
    union {
        // Formula: where its operands start on the operand stack, and its sub-procedures.
        struct {
            std::size_t operand_base;
            std::span<const Slot> children;
        } formula;
        // Backtracking: the branches not tried yet.
        CandidateWalk branches;
        std::nullptr_t none = nullptr;
    } progress = {};
};

// An attribute of the demand as a matrix evaluation read it, if it did yet.
template <SolvaneTypes F>
struct AttributeRead {
    const typename F::Value* value = nullptr;
    bool done = false;
};

// The working memory of one run at a time.
template <SolvaneTypes F>
struct Workspace {
    std::vector<Continuation<F>> continuations;
    std::vector<ResultView> operands;
    Environment environment;
    // The attributes of the matrix being evaluated. Matrix evaluations never
    // nest: a row's conditions are all tested before anything below it runs.
    std::vector<AttributeRead<F>> matrix_attributes;
    bool in_use = false;

    // Empties what a run left behind (something only when an exception ended
    // it) and lets go of memory that an exceptionally deep program made the
    // vectors grow to, so that it does not stay pinned to every thread.
    void reset() noexcept {
        environment.restore(0);
        release_if_oversized(continuations);
        release_if_oversized(operands);
    }

private:
    static constexpr std::size_t retained_capacity = 1 << 12;

    template <class T>
    static void release_if_oversized(std::vector<T>& vector) noexcept {
        vector.clear();
        if (vector.capacity() > retained_capacity) std::vector<T>().swap(vector);
    }
};

// The workspace each thread keeps between runs, made on its first run.
template <SolvaneTypes F>
class ThreadWorkspace {
public:
    // The calling thread's workspace; null when it has none and none can be
    // made or kept for it.
    static Workspace<F>* get() noexcept {
        if (void* kept = slot().get()) return static_cast<Workspace<F>*>(kept);
        // Not the nothrow operator new, which throws and catches inside: a
        // thread may reach here before it could take what a throw needs.
        static_assert(std::is_nothrow_default_constructible_v<Workspace<F>>);
        void* memory = std::malloc(sizeof(Workspace<F>));
        if (memory == nullptr) return nullptr;
        auto* made = new (memory) Workspace<F>;
        if (!slot().set(made)) {
            destroy(made);
            return nullptr;
        }
        return made;
    }

private:
    // Runs as a thread that kept a workspace ends.
    static void destroy(void* workspace) noexcept {
        static_cast<Workspace<F>*>(workspace)->~Workspace();
        std::free(workspace);
    }

    // Made on first use and never destroyed: threads may end after static
    // destruction has begun.
    static const ThreadSlot& slot() noexcept {
        static const ThreadSlot workspaces(destroy);
        return workspaces;
    }
};

// Lends the calling thread's workspace to one run. A run on a thread without
// one (it could not be made), or started while the thread's workspace is lent
// (a demand that prices something itself while being priced), gets a
// workspace of its own.
template <SolvaneTypes F>
class WorkspaceLease {
public:
    WorkspaceLease() : workspace_(ThreadWorkspace<F>::get()) {
        if (workspace_ == nullptr || workspace_->in_use) {
            own_ = std::make_unique<Workspace<F>>();
            workspace_ = own_.get();
        }
        workspace_->in_use = true;
    }
    ~WorkspaceLease() {
        workspace_->reset();
        workspace_->in_use = false;
    }
    WorkspaceLease(const WorkspaceLease&) = delete;
    WorkspaceLease& operator=(const WorkspaceLease&) = delete;

    Workspace<F>& workspace() noexcept { return *workspace_; }

private:
    std::unique_ptr<Workspace<F>> own_;
    Workspace<F>* workspace_;
};

}  // namespace solvane
