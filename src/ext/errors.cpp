#include "ext/errors.hpp"

#include <atomic>
#include <cstdio>

namespace solvane::ext {
namespace {

constexpr const char* internal_failure_doc =
    "Raised when solvane's own code fails internally.\n\n"
    "Like SystemExit it derives from BaseException, not Exception, so that it\n"
    "usually travels up through every caller and ends the Python program.";

std::atomic<PyObject*> internal_failure_class{nullptr};

// The exception class is made on first need and kept for the life of the process.
// Two threads may race to make it; the loser drops its copy.
PyObject* get_internal_failure_class() {
    if (PyObject* known = internal_failure_class.load(std::memory_order_acquire)) return known;
    PyObject* made = PyErr_NewExceptionWithDoc("solvane.InternalFailure", internal_failure_doc,
                                               PyExc_BaseException, nullptr);
    if (made == nullptr) return nullptr;
    PyObject* expected = nullptr;
    if (!internal_failure_class.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        Py_DECREF(made);
        return expected;
    }
    return made;
}

}  // namespace

void throw_python_error() { throw PythonErrorSet{}; }

void raise(PyObject* type, std::string_view message) {
    PyRef text = PyRef::steal(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(type, text.get());
    throw PythonErrorSet{};
}

void internal_failure(std::string text, std::source_location where) {
    throw InternalFailure{std::move(text), where};
}

void report_internal_failure(const InternalFailure& failure) noexcept {
    std::fprintf(stderr, "solvane: internal failure: %s (at %s:%u in %s)\n", failure.text.c_str(),
                 failure.where.file_name(), static_cast<unsigned>(failure.where.line()),
                 failure.where.function_name());
    std::fflush(stderr);
    if (PyObject* type = get_internal_failure_class()) {
        PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(
            failure.text.data(), static_cast<Py_ssize_t>(failure.text.size()), "replace"));
        if (text) PyErr_SetObject(type, text.get());
    }
}

}  // namespace solvane::ext
