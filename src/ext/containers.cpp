#include "ext/containers.hpp"

namespace solvane::ext::convert {
namespace {

constexpr std::size_t largest_size_hint = std::size_t{1} << 20;

}  // namespace

void raise_text_is_no_sequence() {
    raise(PyExc_TypeError, "'str' object cannot be converted to 'Sequence': a text is not taken as a sequence");
}

std::size_t sequence_size_hint(PyObject* object) {
    const Py_ssize_t size = PySequence_Size(object);
    if (size < 0) {
        PyErr_Clear();
        return 0;
    }
    return std::min(static_cast<std::size_t>(size), largest_size_hint);
}

void dictionary_changed_size() { internal_failure("dictionary changed size during iteration"); }

void dictionary_keys_changed() { internal_failure("dictionary keys changed during iteration"); }

void raise_tuple_length(std::size_t expected, Py_ssize_t got) {
    raise(PyExc_ValueError, "expected tuple of length " + std::to_string(expected) + ", but got tuple of length " +
                                std::to_string(got));
}

}  // namespace solvane::ext::convert
