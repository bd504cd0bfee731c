#pragma once
// The demand classes of the module.
#include "ext/classes.hpp"

namespace solvane::ext {

// An empty demand: carries nothing and is priced by nothing.
struct NullDemand {};

extern ClassObject null_demand_class;

}  // namespace solvane::ext
