// Pricing with a Program: one demand on the calling thread, or many on the
// worker pool with the interpreter lock released.
#include <algorithm>
#include <chrono>
#include <span>
#include <vector>

#include "ext/containers.hpp"
#include "ext/exception_record.hpp"
#include "ext/interpreter_lock.hpp"
#include "ext/program_methods.hpp"
#include "ext/worker_pool.hpp"

namespace solvane::ext {
namespace {

constexpr Signature<2> execute_signature{"Program", "execute", {"demand", "undefined"}};
constexpr Signature<2> execute_many_signature{"Program", "execute_many", {"demands", "undefined"}};

// What Python gets of one pricing: the price as a float, or the caller's own
// `undefined` object (the reason of an undefined result never reaches Python).
PyObject* map_result(bool priced, double price, PyObject* undefined) {
    return priced ? check(PyFloat_FromDouble(price)).release() : Py_NewRef(undefined);
}

// The outcome of one demand of a batch, as plain data that a worker can write.
struct Outcome {
    double price;
    bool priced;
};

// Prices demands `begin` to `end` into their slots.
void price_range(const Program& program, std::span<const Kept<UnitaryDemand>> demands, std::span<Outcome> outcomes,
                 std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        const ProcessResult result = program.execute(*demands[i]);
        outcomes[i] = {result.number(), result.is_value()};
    }
}

// The pool that prices every execute_many of the process, made by the first
// one and never destroyed. The calling thread prices too, so the pool has one
// worker fewer than the threads that price a call. A worker takes part once
// it has its pricing workspace.
WorkerPool& pricing_pool() {
    static WorkerPool* const pool = new WorkerPool(worker_count_from_environment() - 1, []() noexcept {
        return ThreadWorkspace<SolvanePyTypes>::get() != nullptr;
    });
    return *pool;
}

// Prices every demand. The calling thread starts alone, on runs of demands
// that double in length, and hands the rest to the pool as soon as the cost
// measured so far says that the rest is worth waking the workers for: small
// or cheap batches never pay for the wake-up, large ones lose a few demands'
// time at most.
void price_all(const Program& program, std::span<const Kept<UnitaryDemand>> demands, std::span<Outcome> outcomes) {
    // Made by the first call of the process, an empty one included.
    WorkerPool& pool = pricing_pool();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point started = Clock::now();
    std::size_t done = 0;
    for (std::size_t run = 1; done < demands.size(); run *= 2) {
        const std::size_t end = std::min(demands.size(), done + run);
        price_range(program, demands, outcomes, done, end);
        done = end;
        const std::size_t left = demands.size() - done;
        if (worth_dispatching(left, (Clock::now() - started) / done)) {
            pool.for_each_chunk(left, [&](std::size_t first, std::size_t last) {
                price_range(program, demands, outcomes, done + first, done + last);
            });
            return;
        }
    }
}

}  // namespace

PyObject* execute(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    return guarded_object([&] {
        const BoundArguments<2> bound = bind(execute_signature, args, nargsf, kwnames);
        const Reading<Program> program(self);
        const auto [demand, undefined] = bound.convert<convert::Demand, convert::Any>();
        const ProcessResult result = program->execute(*demand);
        return map_result(result.is_value(), result.number(), undefined);
    });
}

PyObject* execute_many(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames) {
    // A batch allocates in proportion to its size: its caller may well be the
    // thread that finds memory exhausted, and has to be able to say so.
    if (!take_exception_record()) return PyErr_NoMemory();
    return guarded_object([&] {
        const BoundArguments<2> bound = bind(execute_many_signature, args, nargsf, kwnames);
        const Reading<Program> program(self);
        // Demands never change once made: they are read in place, held for the call.
        const auto [demands, undefined] = bound.convert<convert::Sequence<convert::DemandItem>, convert::Any>();
        std::vector<Outcome> outcomes(demands.size());
        {
            const ReleasedInterpreterLock released;
            price_all(*program, demands, outcomes);
        }
        PyRef answer = check(PyList_New(static_cast<Py_ssize_t>(outcomes.size())));
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            PyList_SET_ITEM(answer.get(), static_cast<Py_ssize_t>(i),
                            map_result(outcomes[i].priced, outcomes[i].price, undefined));
        }
        return answer.release();
    });
}

}  // namespace solvane::ext
