#pragma once
// The class Program: a pricing program that Python builds procedure by
// procedure and then runs for one demand or many.
#include <cstddef>
#include <optional>
#include <utility>

#include "core/vm.hpp"
#include "ext/classes.hpp"
#include "ext/demand.hpp"
#include "ext/types.hpp"

namespace solvane::ext {

using PyProcedure = Procedure<SolvanePyTypes>;

// The procedure table and its entry point: the procedure added last.
class Program {
  public:
    explicit Program(std::optional<std::size_t> capacity)
        : vm_(capacity ? VM<SolvanePyTypes>::with_capacity(*capacity) : VM<SolvanePyTypes>()) {}

    // Adds `procedure` under `index` and makes it the entry point; ValueError
    // naming the index when a sub-procedure is missing or `index` is taken,
    // leaving the program as it was.
    void add(ProcedureIndex index, PyProcedure procedure);

    ProcedureIndex procedure_index() const noexcept { return procedure_index_; }

    // Prices `demand` with the entry procedure; any number of threads at once.
    ProcessResult execute(const UnitaryDemand& demand) const { return vm_.execute(demand, procedure_index_); }

  private:
    VM<SolvanePyTypes> vm_;
    ProcedureIndex procedure_index_ = 0;
};

extern ClassObject program_class;

}  // namespace solvane::ext
