#pragma once
// The steps shared by methods that change their object: bind the arguments,
// hold the object exclusively, convert the arguments in order, act.
#include <tuple>
#include <utility>

#include "ext/arguments.hpp"
#include "ext/classes.hpp"

namespace solvane::ext {

// The signature of a method taking arguments by vector call with keywords.
using VectorMethod = PyObject*(PyObject* self, PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames);

// A method body as a method table entry holds it.
template <class Function>
PyCFunction as_method(Function* function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The arguments of a vector call, as the interpreter passes them.
struct VectorCall {
    PyObject* const* args;
    Py_ssize_t nargsf;
    PyObject* kwnames;
};

// Calls `act(value, converted arguments...)` on the `T` that `self` holds,
// exclusively, from before the first conversion to the end; returns None.
// A failure at any step comes before `act` changes anything.
template <class T, class... Converters, std::size_t N, class Act>
PyObject* call_mutating(PyObject* self, const Signature<N>& signature, VectorCall call, Act&& act) {
    return guarded_object([&] {
        const BoundArguments<N> bound = bind(signature, call.args, call.nargsf, call.kwnames);
        Instance<T>& instance = instance_of<T>(self);
        const ExclusiveBorrow hold(instance.borrow);
        std::apply([&](auto&&... arguments) { act(instance.value, std::forward<decltype(arguments)>(arguments)...); },
                   bound.template convert<Converters...>());
        return Py_NewRef(Py_None);
    });
}

}  // namespace solvane::ext
