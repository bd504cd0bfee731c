/*
 * Holds the out-of-line parts of the container conversions: the refusal of str as a sequence, a
 * bounded size hint for reserving, and DictKeys. DictKeys takes a strong reference to each key a
 * dict has when conversion starts, so a key's address cannot be reused while Dict::convert
 * compares keys against it.
 */
#include "ext/containers.hpp"

namespace solvane::ext::convert {
namespace {

// 2^20, that is 1,048,576 items, is the most any hint reserves.
constexpr std::size_t largest_size_hint = std::size_t{1} << 20;

}  // namespace

void raise_text_is_no_sequence() {
    raise(PyExc_TypeError, "'str' object cannot be converted to 'Sequence': a text is not taken as a sequence");
}

std::size_t sequence_size_hint(PyObject* object) {
    const Py_ssize_t size = PySequence_Size(object);
    // An object without a length sets an error; clearing it and hinting 0 lets the vector grow as
    // items arrive.
    if (size < 0) {
        PyErr_Clear();
        return 0;
    }
    // For example, a length of 10 reserves 10, while a claimed length of 2^40 reserves only 2^20.
    return std::min(static_cast<std::size_t>(size), largest_size_hint);
}

void dictionary_changed_size() { internal_failure("dictionary changed size during iteration"); }

void dictionary_keys_changed() { internal_failure("dictionary keys changed during iteration"); }

DictKeys::DictKeys(PyObject* dict)
    : count_(static_cast<std::size_t>(PyDict_GET_SIZE(dict))), keys_(inline_keys_.data()) {
    // Up to 8 keys fit in the inline array; a dict with 9 or more takes one heap array of exactly
    // its size.
    if (count_ > inline_capacity) {
        more_keys_ = std::make_unique_for_overwrite<PyObject*[]>(count_);
        keys_ = more_keys_.get();
    }
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    std::size_t held = 0;
    while (held < count_ && PyDict_Next(dict, &position, &key, nullptr)) keys_[held++] = Py_NewRef(key);
    // If PyDict_Next stops early, count_ shrinks to the keys actually held, so the destructor
    // releases only those.
    count_ = held;
}

DictKeys::~DictKeys() {
    for (std::size_t index = 0; index < count_; ++index) Py_DECREF(keys_[index]);
}

// Walks the dict again in order: a key at a different position, an extra key, or a missing one
// makes the answer false.
bool DictKeys::held_by(PyObject* dict) const noexcept {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    std::size_t index = 0;
    while (PyDict_Next(dict, &position, &key, nullptr)) {
        if (!is_at(index, key)) return false;
        ++index;
    }
    return index == count_;
}

void raise_tuple_length(std::size_t expected, Py_ssize_t got) {
    raise(PyExc_ValueError, "expected tuple of length " + std::to_string(expected) + ", but got tuple of length " +
                                std::to_string(got));
}

}  // namespace solvane::ext::convert
