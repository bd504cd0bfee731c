#pragma once
// Process-wide Python objects made on first need (class objects, the
// internal-failure exception) and kept until the process ends.
#include <atomic>

#include "ext/python.hpp"

namespace solvane::ext {

// The object in `slot`, made with `make` if there is none yet. Threads may
// race to make it; the first one published wins and the others drop theirs.
// Gives null when `make` does (with a Python exception set).
template <class T, class Make>
T* made_once(std::atomic<T*>& slot, Make&& make) {
    if (T* known = slot.load(std::memory_order_acquire)) return known;
    T* made = make();
    if (made == nullptr) return nullptr;
    T* published = nullptr;
    if (!slot.compare_exchange_strong(published, made, std::memory_order_acq_rel)) {
        Py_DECREF(reinterpret_cast<PyObject*>(made));
        return published;
    }
    return made;
}

}  // namespace solvane::ext
