/*
 * Implements the throwing helpers of errors.hpp and the report that guarded makes of an
 * InternalFailure. The report is a diagnostic line on standard error followed by the
 * solvane.InternalFailure exception, whose class is made once per process through made_once.
 */
#include "ext/errors.hpp"

#include <atomic>
#include <cstdio>

#include "ext/made_once.hpp"

namespace solvane::ext {
namespace {

constexpr const char* internal_failure_doc =
    "Raised when solvane's own code fails internally.\n\n"
    "Like SystemExit it derives from BaseException, not Exception, so that it\n"
    "usually travels up through every caller and ends the Python program.";

std::atomic<PyObject*> internal_failure_class{nullptr};

PyObject* get_internal_failure_class() {
    return made_once(internal_failure_class, [] {
        return PyErr_NewExceptionWithDoc("solvane.InternalFailure", internal_failure_doc, PyExc_BaseException,
                                         nullptr);
    });
}

// Sets an exception of `type` whose argument is `message`, decoded as UTF-8.
void set_error(PyObject* type, std::string_view message) noexcept {
    // The "replace" handler turns invalid UTF-8 into replacement characters; if decoding still
    // fails, the decoder's own exception stays set.
    PyRef text = PyRef::steal(
        PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (text) PyErr_SetObject(type, text.get());
}

}  // namespace

void throw_python_error() { throw PythonErrorSet{}; }

void raise(PyObject* type, std::string_view message) {
    set_error(type, message);
    throw PythonErrorSet{};
}

void internal_failure(std::string text, std::source_location where) {
    throw InternalFailure{std::move(text), where};
}

void report_internal_failure(const InternalFailure& failure) noexcept {
    // Written and flushed before the exception is set, so the diagnostic is out even if the
    // exception then ends the program.
    std::fprintf(stderr, "solvane: internal failure: %s (at %s:%u in %s)\n", failure.text.c_str(),
                 failure.where.file_name(), static_cast<unsigned>(failure.where.line()),
                 failure.where.function_name());
    std::fflush(stderr);
    // If the class cannot be made, the exception from PyErr_NewExceptionWithDoc stays set in its
    // place.
    if (PyObject* type = get_internal_failure_class()) set_error(type, failure.text);
}

}  // namespace solvane::ext
