#pragma once
// How the module's classes are declared to the interpreter: heap types named
// "solvane.<Name>", instances holding one C++ value beside their borrow
// counter, no instance dictionary, no weak references, no cycle collection.
#include <atomic>
#include <new>
#include <utility>

#include "ext/borrow.hpp"
#include "ext/conversions.hpp"

namespace solvane::ext {

// The memory layout of an instance: the object header, then our fields.
//
// The classes are mutable heap types, so Python code can replace a class's
// `__new__` with one that calls `object.__new__`: the interpreter then hands
// out an instance, zero-filled, that no constructor of ours has seen. So an
// instance records whether its value was constructed, and every use of it
// goes through `instance_of`, which refuses one that was not.
template <class T>
struct Instance {
    PyObject header;
    bool constructed;  // false (zero) until `new_instance` has constructed the fields below
    BorrowCounter borrow;
    T value;
};

// Raises TypeError for an instance whose class's constructor never ran.
[[noreturn]] void raise_not_constructed(PyObject* object);

// The fields of an instance of a class holding a `T`; TypeError when they
// were never constructed.
template <class T>
Instance<T>& instance_of(PyObject* object) {
    Instance<T>& instance = *reinterpret_cast<Instance<T>*>(object);
    if (!instance.constructed) [[unlikely]] raise_not_constructed(object);
    return instance;
}

// Makes an instance of `type` (the class itself or a Python subclass) holding `value`.
template <class T>
PyRef new_instance(PyTypeObject* type, T value) {
    PyRef object = check(type->tp_alloc(type, 0));
    auto& instance = *reinterpret_cast<Instance<T>*>(object.get());
    new (&instance.borrow) BorrowCounter();
    new (&instance.value) T(std::move(value));  // on failure the object is released unconstructed
    instance.constructed = true;
    return object;
}

template <class T>
void dealloc_instance(PyObject* object) {
    // A heap type's instances hold a reference to their type; a Python
    // subclass's deallocator leaves dropping it to the base class.
    PyTypeObject* type = Py_TYPE(object);
    auto& instance = *reinterpret_cast<Instance<T>*>(object);
    if (instance.constructed) instance.value.~T();
    type->tp_free(object);
    Py_DECREF(type);
}

// What a class has beyond its constructor: all optional.
struct ClassMembers {
    PyMethodDef* methods = nullptr;
    PyGetSetDef* attributes = nullptr;
    richcmpfunc compare = nullptr;
    bool subclassable = false;
};

struct ClassDeclaration {
    const char* name;            // the class name, without the "solvane." prefix
    const char* text_signature;  // for example "(name, id)"
    const char* doc_body;
    std::size_t instance_size;
    newfunc constructor;
    destructor deallocator;
    ClassMembers members;
};

// A class object, made from its declaration on first need and kept for the
// life of the process.
class ClassObject {
  public:
    explicit constexpr ClassObject(const ClassDeclaration& declaration) : declaration_(declaration) {}
    // A borrowed reference to the class; throws with a Python exception set if it cannot be made.
    PyTypeObject* get();
    const char* name() const noexcept { return declaration_.name; }

  private:
    const ClassDeclaration& declaration_;
    std::atomic<PyTypeObject*> made_{nullptr};
};

// The declaration of a class whose instances hold a `T`.
template <class T>
constexpr ClassDeclaration declare_class(const char* name, const char* text_signature,
                                         const char* doc_body, newfunc constructor, ClassMembers members = {}) {
    return {name, text_signature, doc_body, sizeof(Instance<T>), constructor, dealloc_instance<T>, members};
}

// An instance that a call only reads (its receiver, or an argument that the
// caller's reference keeps alive), borrowed shared for the call.
template <class T>
class Reading {
  public:
    explicit Reading(PyObject* self) : instance_(instance_of<T>(self)), borrow_(instance_.borrow) {}
    const T& operator*() const noexcept { return instance_.value; }
    const T* operator->() const noexcept { return &instance_.value; }

  private:
    Instance<T>& instance_;
    SharedBorrow borrow_;
};

// An instance of a class that nothing ever changes once it is made (nothing
// borrows it exclusively), kept alive by a strong reference for as long as
// the value is read.
template <class T>
class Kept {
  public:
    explicit Kept(PyObject* object) : object_(PyRef::borrow(object)) { (void)instance_of<T>(object); }
    // Read without a check: the constructor made it. A batch of demands holds
    // one Kept each, and a pointer is all it may cost to keep them fast.
    const T& operator*() const noexcept { return reinterpret_cast<const Instance<T>*>(object_.get())->value; }
    const T* operator->() const noexcept { return &**this; }

  private:
    PyRef object_;
};

namespace convert {

// Checks that `object` is an instance of `class_object` (or of a Python subclass).
inline void check_instance(PyObject* object, ClassObject& class_object) {
    if (!PyObject_TypeCheck(object, class_object.get())) raise_cannot_convert(object, class_object.name());
}

// An instance of `class_object`, borrowed shared for the call.
template <class T, ClassObject& class_object>
struct Instance {
    using value_type = Reading<T>;
    static Reading<T> convert(PyObject* object) {
        check_instance(object, class_object);
        return Reading<T>(object);
    }
};

// A copy of the value of an instance of `class_object`, made under a shared borrow.
template <class T, ClassObject& class_object>
struct CopyOf {
    using value_type = T;
    static T convert(PyObject* object) {
        check_instance(object, class_object);
        const Reading<T> original(object);
        return *original;
    }
};

// The value of an instance of a class that never changes once made, read in
// place: no borrow can conflict with reading it, and the caller's reference
// to the argument keeps it alive for the call.
template <class T, ClassObject& class_object>
struct Frozen {
    using value_type = const T*;
    static const T* convert(PyObject* object) {
        check_instance(object, class_object);
        return &instance_of<T>(object).value;
    }
};

// As `Frozen`, for an object that only the conversion sees (an item of a
// sequence): held by a strong reference of its own.
template <class T, ClassObject& class_object>
struct FrozenKept {
    using value_type = Kept<T>;
    static Kept<T> convert(PyObject* object) {
        check_instance(object, class_object);
        return Kept<T>(object);
    }
};

}  // namespace convert
}  // namespace solvane::ext
