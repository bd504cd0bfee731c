#pragma once
// How the Python layer reports failures. Code below the entry points throws;
// `guarded` at each entry point turns what was thrown into a Python exception,
// so no C++ exception can ever unwind into the interpreter.
#include <new>
#include <source_location>
#include <string>
#include <string_view>

#include "ext/py_ref.hpp"

namespace solvane::ext {

// Thrown once a Python exception is set; the entry point only has to return its error value.
struct PythonErrorSet {};

// A situation the module's own code does not expect: it ends the current call with
// the internal-failure exception and a diagnostic on standard error.
struct InternalFailure {
    std::string text;
    std::source_location where;
};

// Throws PythonErrorSet; the interpreter's error indicator must already be set.
[[noreturn]] void throw_python_error();

// Sets an exception of `type` with `message` (exact UTF-8 text, NULs included) and throws.
[[noreturn]] void raise(PyObject* type, std::string_view message);

[[noreturn]] void internal_failure(std::string text,
                                   std::source_location where = std::source_location::current());

// Throws PythonErrorSet when `object` is null (the C API's way of failing), else returns it.
inline PyRef check(PyObject* object) {
    if (object == nullptr) throw_python_error();
    return PyRef::steal(object);
}

// Raises the internal-failure exception for `failure` and writes its diagnostic.
void report_internal_failure(const InternalFailure& failure) noexcept;

// Runs `body` and returns its result; whatever it throws becomes a Python exception
// and `error_value` is returned instead.
template <auto error_value, class Body>
auto guarded(Body&& body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const PythonErrorSet&) {
    } catch (const InternalFailure& failure) {
        report_internal_failure(failure);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& unexpected) {
        report_internal_failure({unexpected.what(), std::source_location::current()});
    } catch (...) {
        report_internal_failure({"unknown C++ exception", std::source_location::current()});
    }
    return error_value;
}

// The guard for entry points that return an object (null on failure).
template <class Body>
PyObject* guarded_object(Body&& body) noexcept {
    return guarded<static_cast<PyObject*>(nullptr)>(std::forward<Body>(body));
}

}  // namespace solvane::ext
