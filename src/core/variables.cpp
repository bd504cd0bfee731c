/*
 * Numbers variable names in order of first sight, and a name keeps its first number.
 */
#include "core/variables.hpp"

#include <limits>
#include <stdexcept>

namespace solvane {

VariableId VariableNames::intern(std::string_view name) {
    if (auto found = ids_.find(name); found != ids_.end()) return found->second;
    // Throws before adding once all numbers of VariableId are taken, leaving the map unchanged.
    if (ids_.size() > std::numeric_limits<VariableId>::max()) throw std::length_error("too many variable names");
    const auto id = static_cast<VariableId>(ids_.size());
    ids_.emplace(std::string(name), id);
    return id;
}

}  // namespace solvane
