#pragma once
// Conversions of Python containers (sequences, dictionaries, fixed-length
// tuples) whose items go through the converters of their declared types.
#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ext/conversions.hpp"

namespace solvane::ext {

// Holds the interpreter's per-object lock of `object` for its lifetime (a
// no-op while the interpreter lock is on); the interpreter suspends it if
// code run meanwhile blocks, so it cannot deadlock.
class CriticalSection {
  public:
    explicit CriticalSection(PyObject* object) { PyCriticalSection_Begin(&section_, object); }
    ~CriticalSection() { PyCriticalSection_End(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

  private:
    PyCriticalSection section_;
};

namespace convert {

// Refuses text, which Python would otherwise let pass as a sequence of characters.
[[noreturn]] void raise_text_is_no_sequence();

// How many items to make room for ahead of iterating `object`: its length
// when it has one, bounded so that an object misreporting a huge length
// cannot make us reserve memory its items never fill.
std::size_t sequence_size_hint(PyObject* object);

// Any sequence but a str, its items taken by iteration, in order.
template <class Item>
struct Sequence {
    using value_type = std::vector<typename Item::value_type>;
    static constexpr std::string_view kind = "Sequence";

    static value_type convert(PyObject* object) {
        if (PyUnicode_Check(object)) raise_text_is_no_sequence();
        if (!PySequence_Check(object)) raise_cannot_convert(object, kind);
        value_type items;
        items.reserve(sequence_size_hint(object));
        PyRef iterator = check(PyObject_GetIter(object));
        while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) items.push_back(Item::convert(item.get()));
        if (PyErr_Occurred()) throw_python_error();
        return items;
    }
};

// The internal failures of a dictionary that Python code changed while it was read.
[[noreturn]] void dictionary_changed_size();
[[noreturn]] void dictionary_keys_changed();

// The keys of a dictionary as they are when its conversion starts, held so
// that none of them can be freed, and its address reused by a new key, while
// they serve to tell whether the dictionary still has the same keys.
class DictKeys {
  public:
    // Must be made under the dictionary's critical section.
    explicit DictKeys(PyObject* dict);
    DictKeys(const DictKeys&) = delete;
    DictKeys& operator=(const DictKeys&) = delete;
    ~DictKeys();

    std::size_t size() const noexcept { return count_; }
    // Whether `key` is the key at `index`.
    bool is_at(std::size_t index, PyObject* key) const noexcept { return index < count_ && keys_[index] == key; }
    // Whether `dict` holds exactly these keys, in this order.
    bool held_by(PyObject* dict) const noexcept;

  private:
    // Room for the keys of a typical demand's attributes without an allocation.
    static constexpr std::size_t inline_capacity = 8;

    std::size_t count_;
    std::array<PyObject*, inline_capacity> inline_keys_;
    std::unique_ptr<PyObject*[]> more_keys_;
    PyObject** keys_;
};

// A dict (or subclass) from text to `Value`: its entries in dictionary order,
// each name converted before its value.
template <class Value>
struct Dict {
    using value_type = std::vector<std::pair<std::string, typename Value::value_type>>;
    static constexpr std::string_view kind = "dict";

    static value_type convert(PyObject* object) {
        if (!PyDict_Check(object)) raise_cannot_convert(object, kind);
        CriticalSection section(object);
        // Converting a value may run Python code that changes the dictionary
        // (or lets another thread change it), so every step checks that the
        // dictionary still has the keys it had, and the end checks it once more:
        // a change behind the position read so far shows only there.
        const DictKeys keys(object);
        value_type entries;
        entries.reserve(keys.size());
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        for (;;) {
            if (static_cast<std::size_t>(PyDict_GET_SIZE(object)) != keys.size()) dictionary_changed_size();
            if (!PyDict_Next(object, &position, &key, &value)) break;
            if (!keys.is_at(entries.size(), key)) dictionary_keys_changed();
            // Held, so that code run by its conversion cannot free it under us;
            // `keys` holds the key, and with it the text that `name` views.
            PyRef held_value = PyRef::borrow(value);
            const std::string_view name = Text::convert(key);
            entries.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                 std::forward_as_tuple(Value::convert(held_value.get())));
        }
        if (!keys.held_by(object)) dictionary_keys_changed();
        return entries;
    }
};

// Raises ValueError "expected tuple of length <expected>, but got tuple of length <got>".
[[noreturn]] void raise_tuple_length(std::size_t expected, Py_ssize_t got);

// A tuple (or subclass) of exactly as many items as converters, converted in order.
template <class... Items>
struct Tuple {
    using value_type = std::tuple<typename Items::value_type...>;
    static constexpr std::string_view kind = "tuple";

    static value_type convert(PyObject* object) {
        if (!PyTuple_Check(object)) raise_cannot_convert(object, kind);
        if (PyTuple_GET_SIZE(object) != sizeof...(Items)) raise_tuple_length(sizeof...(Items), PyTuple_GET_SIZE(object));
        return convert_items(object, std::index_sequence_for<Items...>{});
    }

  private:
    template <std::size_t... I>
    static value_type convert_items(PyObject* tuple, std::index_sequence<I...>) {
        // Braced initialisation evaluates left to right: the first failure wins.
        return {Items::convert(PyTuple_GET_ITEM(tuple, I))...};
    }
};

}  // namespace convert
}  // namespace solvane::ext
