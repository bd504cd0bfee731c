#include "ext/datetimes.hpp"

#include <atomic>

#include <datetime.h>

#include "ext/conversions.hpp"

namespace solvane::ext {
namespace {

// The interpreter's date-time interface, imported on first need. Threads may
// race to import it: every import gives the same table, which lives as long
// as the process.
const PyDateTime_CAPI& api() {
    static std::atomic<const PyDateTime_CAPI*> imported{nullptr};
    if (const PyDateTime_CAPI* known = imported.load(std::memory_order_acquire)) return *known;
    const auto* table = static_cast<const PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    if (table == nullptr) throw_python_error();
    imported.store(table, std::memory_order_release);
    return *table;
}

// Reads `name` of `object` by ordinary attribute lookup; null (and no error) when that fails.
PyRef lookup_quietly(PyObject* object, const char* name) {
    PyRef value = PyRef::steal(PyObject_GetAttrString(object, name));
    if (!value) PyErr_Clear();
    return value;
}

// Whether `fold` compares unequal to 0: equality is tried first, then less, then
// greater; a comparison that raises or a value unordered against 0 passes.
bool folded(PyObject* fold) {
    PyRef zero = check(PyLong_FromLong(0));
    for (const int operation : {Py_EQ, Py_LT, Py_GT}) {
        const int holds = PyObject_RichCompareBool(fold, zero.get(), operation);
        if (holds < 0) {
            PyErr_Clear();
            return false;
        }
        if (holds > 0) return operation != Py_EQ;
    }
    return false;
}

// The time zone and fold checks. A plain datetime's own fields are read
// directly; a subclass may redefine the attributes, so those are looked up.
void check_naive(PyObject* object) {
    if (Py_IS_TYPE(object, api().DateTimeType)) {
        if (PyDateTime_DATE_GET_TZINFO(object) != Py_None) raise(PyExc_ValueError, "Cannot pass a tz-aware datetime");
        if (PyDateTime_DATE_GET_FOLD(object) != 0) raise(PyExc_ValueError, "Cannot pass a folded datetime");
        return;
    }
    PyRef tzinfo = lookup_quietly(object, "tzinfo");
    if (tzinfo && tzinfo.get() != Py_None) raise(PyExc_ValueError, "Cannot pass a tz-aware datetime");
    PyRef fold = lookup_quietly(object, "fold");
    if (fold && folded(fold.get())) raise(PyExc_ValueError, "Cannot pass a folded datetime");
}

constexpr std::int64_t seconds_per_day = 86400;
constexpr std::int32_t nanoseconds_per_second = 1'000'000'000;

}  // namespace

bool is_datetime(PyObject* object) { return PyObject_TypeCheck(object, api().DateTimeType); }

bool is_timedelta(PyObject* object) { return PyObject_TypeCheck(object, api().DeltaType); }

BareTimeDelta duration_of(PyObject* timedelta) {
    BareTimeDelta duration{
        .seconds = std::int64_t{PyDateTime_DELTA_GET_DAYS(timedelta)} * seconds_per_day +
                   PyDateTime_DELTA_GET_SECONDS(timedelta),
        .nanoseconds = PyDateTime_DELTA_GET_MICROSECONDS(timedelta) * 1000,
    };
    // A timedelta keeps its seconds and microseconds non-negative and the sign
    // in its days; give the nanoseconds the sign of the seconds.
    if (duration.seconds < 0 && duration.nanoseconds > 0) {
        duration.seconds += 1;
        duration.nanoseconds -= nanoseconds_per_second;
    }
    return duration;
}

PyRef to_python(const BareDateTime& date) {
    const BareDateTime::Fields f = date.fields();
    return check(api().DateTime_FromDateAndTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond,
                                                Py_None, api().DateTimeType));
}

PyRef to_python(const BareTimeDelta& duration) {
    // Whole days apart, so that no intermediate count can overflow; the
    // interpreter normalises the signs of the three parts.
    const auto days = static_cast<int>(duration.seconds / seconds_per_day);
    const auto seconds = static_cast<int>(duration.seconds % seconds_per_day);
    return check(api().Delta_FromDelta(days, seconds, duration.nanoseconds / 1000, 1, api().DeltaType));
}

namespace convert {

BareDateTime DateTime::convert(PyObject* object) {
    if (!is_datetime(object)) raise_cannot_convert(object, kind);
    check_naive(object);
    return BareDateTime({
        .year = PyDateTime_GET_YEAR(object),
        .month = PyDateTime_GET_MONTH(object),
        .day = PyDateTime_GET_DAY(object),
        .hour = PyDateTime_DATE_GET_HOUR(object),
        .minute = PyDateTime_DATE_GET_MINUTE(object),
        .second = PyDateTime_DATE_GET_SECOND(object),
        .microsecond = PyDateTime_DATE_GET_MICROSECOND(object),
    });
}

}  // namespace convert
}  // namespace solvane::ext
