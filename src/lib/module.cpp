// The entry point of the extension module solvane._lowlevel: builds the module
// once per process and registers its classes and its function.
#include <atomic>
#include <cstdint>

#include "ext/demand.hpp"
#include "ext/errors.hpp"
#include "ext/exception_record.hpp"
#include "ext/external_object.hpp"
#include "ext/floats.hpp"
#include "ext/matrix.hpp"
#include "ext/program.hpp"

namespace solvane::ext {
namespace {

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "_lowlevel",
    .m_doc =
        "Solvane exposes a simple API to compute several demands in a row.  This\n"
        "allows to faster computation of the price tables because the hot spot of\n"
        "such use case is the computation of many prices.\n\n"
        "The Python side will still be in charge of creating the demands.\n",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = nullptr,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

// The module keeps Python objects in process-wide statics, so only the first
// interpreter that imports it may use it.
std::atomic<std::int64_t> owning_interpreter{-1};
std::atomic<PyObject*> built_module{nullptr};

// Appends `name` to the module's __all__ (made on first use) and sets the attribute.
void add_object(PyObject* module, const char* name, PyObject* object) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw_python_error();
        PyErr_Clear();
        all = check(PyList_New(0));
        if (PyObject_SetAttrString(module, "__all__", all.get()) < 0) throw_python_error();
    }
    PyRef name_object = check(PyUnicode_FromString(name));
    if (PyList_Append(all.get(), name_object.get()) < 0) throw_python_error();
    if (PyObject_SetAttr(module, name_object.get(), object) < 0) throw_python_error();
}

void register_class(PyObject* module, ClassObject& class_object) {
    add_object(module, class_object.name(), reinterpret_cast<PyObject*>(class_object.get()));
}

void register_function(PyObject* module, PyMethodDef& definition) {
    PyRef module_name = check(PyModule_GetNameObject(module));
    PyRef function = check(PyCMethod_New(&definition, module, module_name.get(), nullptr));
    PyRef name = check(PyObject_GetAttrString(function.get(), "__name__"));
    const char* text = PyUnicode_AsUTF8(name.get());
    if (text == nullptr) throw_python_error();
    add_object(module, text, function.get());
}

// The module body: registration in a fixed order, the first failure failing the import.
void populate(PyObject* module) {
    register_class(module, program_class);
    register_class(module, null_demand_class);
    register_class(module, external_object_class);
    register_class(module, unitary_demand_class);
    register_class(module, matrix_procedure_class);
    register_class(module, matrix_row_class);
    register_function(module, float_round_definition);
}

void claim_interpreter() {
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current == -1) throw_python_error();
    std::int64_t owner = -1;
    if (!owning_interpreter.compare_exchange_strong(owner, current) && owner != current) {
        raise(PyExc_ImportError,
              "solvane._lowlevel does not support sub-interpreters: it can be imported by "
              "only one interpreter per process");
    }
}

PyObject* start_up() {
    claim_interpreter();
    if (PyObject* module = built_module.load(std::memory_order_acquire)) return Py_NewRef(module);
    PyRef module = check(PyModule_Create2(&module_definition, 1013));
#ifdef Py_GIL_DISABLED
    if (PyUnstable_Module_SetGIL(module.get(), Py_MOD_GIL_USED) < 0) throw_python_error();
#endif
    populate(module.get());
    // Kept until the process ends: the module is never torn down.
    built_module.store(Py_NewRef(module.get()), std::memory_order_release);
    return module.release();
}

}  // namespace
}  // namespace solvane::ext

PyMODINIT_FUNC PyInit__lowlevel() {
    // Usually the thread that makes most calls: its exception record is taken
    // now, while memory is still to be had.
    if (!solvane::ext::take_exception_record()) return PyErr_NoMemory();
    return solvane::ext::guarded_object(solvane::ext::start_up);
}
