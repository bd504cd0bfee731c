#pragma once
// The demand that programs price, as the engine reads it.
#include <string>
#include <string_view>
#include <utility>

#include "core/demand.hpp"
#include "ext/attributes.hpp"
#include "ext/types.hpp"

namespace solvane::ext {

// What a program prices: a date, a quantity, a start date and named
// attributes. Never changed once made, so any number of threads may read it.
class UnitaryDemand {
  public:
    UnitaryDemand(BareDateTime date, double quantity, BareDateTime start_date, AttributeTable attrs)
        : date_(date), quantity_(quantity), start_date_(start_date), attrs_(std::move(attrs)) {}

    // Dated 1970-01-01 00:00:00 twice, of quantity 1, without attributes.
    static UnitaryDemand default_demand() { return {BareDateTime(), 1.0, BareDateTime(), AttributeTable()}; }

    const BareDateTime& date() const noexcept { return date_; }
    double quantity() const noexcept { return quantity_; }
    const BareDateTime& start_date() const noexcept { return start_date_; }
    // Stays valid, and the value unchanged, for the demand's life.
    const TypedValue* attr(std::string_view name) const noexcept { return attrs_.find(name); }

    // A copy with `value` stored under `attr`, added or overwritten.
    UnitaryDemand replace_attr(std::string attr, TypedValue value) const {
        UnitaryDemand copy = *this;
        copy.attrs_.set(std::move(attr), std::move(value));
        return copy;
    }

  private:
    BareDateTime date_;
    double quantity_;
    BareDateTime start_date_;
    AttributeTable attrs_;
};

static_assert(ReplaceablePriceDemand<UnitaryDemand, SolvanePyTypes>);

}  // namespace solvane::ext
