/*
 * Binds the arguments of one call to a signature's parameter slots, for both the vector call
 * protocol (bind_vector) and the tuple-and-dict protocol (bind_tuple), raising a TypeError whose
 * message starts with the callable's display name. Both entry points drive one Binder in the same
 * order: positional() fills the leading slots, keyword() runs once per keyword in the caller's
 * order, and finish() runs last. Misplaced positional-only keywords and missing required arguments
 * can only be judged once all arguments are seen. A slot still null after the keywords means "not
 * given", and finish() turns each such optional slot into None. rethrow_conversion_error rewrites
 * a TypeError raised while converting one bound argument so that its message names the parameter.
 */
#include "ext/arguments.hpp"

#include <string>
#include <vector>

namespace solvane::ext {
namespace {

// Gives "Class.name()" for a method and "name()" for a module-level function, the prefix of every
// binding error message.
std::string display_name(const SignatureView& signature) {
    std::string name;
    if (signature.class_name != nullptr) {
        name += signature.class_name;
        name += '.';
    }
    name += signature.callable_name;
    name += "()";
    return name;
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'.
std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With two names the only separator is " and "; with three, i=1 adds ", " and i=2 adds ",
        // and ", giving 'a', 'b', and 'c'.
        if (i > 0) text += names.size() == 2 ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        text += '\'';
        text += names[i];
        text += '\'';
    }
    return text;
}

bool names_parameter(PyObject* keyword, std::string_view parameter) {
    // False for a keyword that is not a str, so such a keyword matches no parameter and ends in
    // the unexpected-keyword error; the comparison uses the exact byte length of `parameter`.
    return PyUnicode_Check(keyword) &&
           PyUnicode_EqualToUTF8AndSize(keyword, parameter.data(),
                                        static_cast<Py_ssize_t>(parameter.size()));
}

// Binding of one call: positional arguments first, then keywords in the
// caller's order, then the checks for misplaced and missing arguments.
class Binder {
  public:
    Binder(const SignatureView& signature, std::span<PyObject*> slots)
        : signature_(signature), slots_(slots) {}

    void positional(PyObject* const* items, std::size_t count) {
        const std::size_t parameters = signature_.parameters.size();
        // Checked before any slot is written; e.g. 4 parameters, 2 required and 5 given yields
        // "takes from 2 to 4 positional arguments but 5 were given".
        if (count > parameters) {
            const char* verb = count == 1 ? "was" : "were";
            std::string message = display_name(signature_) + " takes ";
            if (signature_.required != parameters) message += "from " + std::to_string(signature_.required) + " to ";
            message += std::to_string(parameters) + " positional arguments but " + std::to_string(count) +
                       " " + verb + " given";
            raise(PyExc_TypeError, message);
        }
        // The count was just bounded by the parameter count, so every write stays inside `slots`.
        for (std::size_t i = 0; i < count; ++i) slots_[i] = items[i];
    }

    void keyword(PyObject* name, PyObject* value) {
        const auto& parameters = signature_.parameters;
        // A linear scan over the parameter names: the first parameter whose name matches takes the
        // keyword.
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            if (!names_parameter(name, parameters[i])) continue;
            // Not raised yet: the name is collected so that finish() can report every such keyword
            // in one message, and the slot keeps what the positional pass put there.
            if (i < signature_.positional_only) {
                passed_positional_only_.push_back(parameters[i]);
                return;
            }
            // A slot already set, by position or by an earlier keyword, means the parameter was
            // given twice.
            if (slots_[i] != nullptr) {
                raise(PyExc_TypeError, display_name(signature_) + " got multiple values for argument '" +
                                           std::string(parameters[i]) + "'");
            }
            slots_[i] = value;
            return;
        }
        // The keyword may be any object (or text that is not valid UTF-8): show its str().
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%S'",
                     display_name(signature_).c_str(), name);
        throw_python_error();
    }

    void finish() {
        // Reported before missing arguments, so a required positional-only parameter passed by
        // keyword gets this message rather than "missing".
        if (!passed_positional_only_.empty()) {
            raise(PyExc_TypeError,
                  display_name(signature_) +
                      " got some positional-only arguments passed as keyword arguments: " +
                      quoted_list(passed_positional_only_));
        }
        std::vector<std::string_view> missing;
        // Only the first `required` slots are checked; e.g. 'a' and 'c' unset gives "missing 2
        // required positional arguments: 'a' and 'c'".
        for (std::size_t i = 0; i < signature_.required; ++i) {
            if (slots_[i] == nullptr) missing.push_back(signature_.parameters[i]);
        }
        if (!missing.empty()) {
            raise(PyExc_TypeError, display_name(signature_) + " missing " + std::to_string(missing.size()) +
                                       " required positional " +
                                       (missing.size() == 1 ? "argument: " : "arguments: ") +
                                       quoted_list(missing));
        }
        // Every optional parameter defaults to None.
        for (std::size_t i = signature_.required; i < slots_.size(); ++i) {
            // Py_None is stored without taking a reference, matching the other slots, which borrow
            // the caller's arguments.
            if (slots_[i] == nullptr) slots_[i] = Py_None;
        }
    }

  private:
    const SignatureView& signature_;
    std::span<PyObject*> slots_;
    std::vector<std::string_view> passed_positional_only_;
};

}  // namespace

void bind_vector(const SignatureView& signature, PyObject* const* args, Py_ssize_t nargsf,
                 PyObject* kwnames, std::span<PyObject*> slots) {
    Binder binder(signature, slots);
    // PyVectorcall_NARGS masks the offset flag out of nargsf, leaving the positional count.
    const Py_ssize_t count = PyVectorcall_NARGS(nargsf);
    binder.positional(args, static_cast<std::size_t>(count));
    if (kwnames != nullptr) {
        const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t i = 0; i < keywords; ++i) {
            // In the vector protocol the keyword values follow the positional ones in `args`, in
            // the order of their names in `kwnames`.
            binder.keyword(PyTuple_GET_ITEM(kwnames, i), args[count + i]);
        }
    }
    binder.finish();
}

void bind_tuple(const SignatureView& signature, PyObject* args, PyObject* kwargs,
                std::span<PyObject*> slots) {
    Binder binder(signature, slots);
    // Points at the tuple's item array, so positional() reads the items in place.
    binder.positional(&PyTuple_GET_ITEM(args, 0), static_cast<std::size_t>(PyTuple_GET_SIZE(args)));
    if (kwargs != nullptr) {
        // The keyword dictionary of a call is private to that call.
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &name, &value)) binder.keyword(name, value);
    }
    binder.finish();
}

void rethrow_conversion_error(std::string_view parameter) {
    // Takes the pending exception out of the interpreter so that it can be inspected and possibly
    // replaced.
    PyRef raised = PyRef::steal(PyErr_GetRaisedException());
    // Only an exception whose type is exactly TypeError is rewritten; a subclass or any other
    // exception is put back as it was and thrown on.
    if (!raised || !Py_IS_TYPE(raised.get(), reinterpret_cast<PyTypeObject*>(PyExc_TypeError))) {
        PyErr_SetRaisedException(raised.release());
        throw_python_error();
    }
    PyRef text = check(PyObject_Str(raised.get()));
    // %U inserts the original's str(); e.g. parameter "index" and "expected int" give "argument
    // 'index': expected int".
    PyRef message = check(PyUnicode_FromFormat("argument '%s': %U", std::string(parameter).c_str(),
                                               text.get()));
    PyRef replacement = check(PyObject_CallOneArg(PyExc_TypeError, message.get()));
    // GetCause returns a new reference and SetCause takes it over, so the original's cause passes
    // to the replacement.
    if (PyObject* cause = PyException_GetCause(raised.get())) {
        PyException_SetCause(replacement.get(), cause);
    }
    PyErr_SetRaisedException(replacement.release());
    throw_python_error();
}

}  // namespace solvane::ext
