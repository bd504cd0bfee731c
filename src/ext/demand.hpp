#pragma once
// The demand classes of the module: UnitaryDemand, the demand that programs
// price, and NullDemand, which carries nothing.
#include "ext/classes.hpp"
#include "ext/unitary_demand.hpp"

namespace solvane::ext {

// An empty demand: carries nothing and is priced by nothing.
struct NullDemand {};

extern ClassObject null_demand_class;
extern ClassObject unitary_demand_class;

namespace convert {
// A UnitaryDemand argument, read in place for the call.
using Demand = Frozen<UnitaryDemand, unitary_demand_class>;
// A UnitaryDemand item of a sequence, read in place for the call.
using DemandItem = FrozenKept<UnitaryDemand, unitary_demand_class>;
}  // namespace convert

}  // namespace solvane::ext
