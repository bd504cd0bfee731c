#pragma once
// Conversions between the interpreter's datetime and timedelta and our naive
// date-times and durations.
#include <string_view>

#include "ext/py_ref.hpp"
#include "ext/types.hpp"

namespace solvane::ext {

bool is_datetime(PyObject* object);
bool is_timedelta(PyObject* object);

// The duration of a timedelta (the caller has checked that it is one).
BareTimeDelta duration_of(PyObject* timedelta);

PyRef to_python(const BareDateTime& date);
PyRef to_python(const BareTimeDelta& duration);

namespace convert {

// A naive datetime (or subclass): one with a time zone or a fold is refused.
struct DateTime {
    using value_type = BareDateTime;
    static constexpr std::string_view kind = "datetime";
    static BareDateTime convert(PyObject* object);
};

}  // namespace convert
}  // namespace solvane::ext
