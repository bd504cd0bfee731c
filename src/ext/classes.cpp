/*
 * Makes the module's classes at run time: make_class turns a ClassDeclaration into a heap type
 * from a PyType_Spec, and ClassObject::get makes it once through made_once and hands back the same
 * type on later calls. raise_not_constructed builds the TypeError that instance_of raises for an
 * instance no constructor of ours has filled.
 */
#include "ext/classes.hpp"

#include "ext/made_once.hpp"

#include <string>
#include <vector>

namespace solvane::ext {
namespace {

PyTypeObject* make_class(const ClassDeclaration& declaration) {
    // A name such as "X" becomes "solvane.X"; the interpreter takes the part before the last dot
    // as the module.
    const std::string qualified_name = std::string("solvane.") + declaration.name;
    // The interpreter splits "<name><signature>\n--\n\n<body>" into
    // __text_signature__ and __doc__.
    const std::string doc = std::string(declaration.name) + declaration.text_signature +
                            "\n--\n\n" + declaration.doc_body;
    std::vector<PyType_Slot> slots = {
        {Py_tp_new, reinterpret_cast<void*>(declaration.constructor)},
        {Py_tp_dealloc, reinterpret_cast<void*>(declaration.deallocator)},
        {Py_tp_doc, const_cast<char*>(doc.c_str())},
    };
    // Optional slots are added only when declared, and the zero slot pushed last ends the list the
    // interpreter reads.
    if (declaration.members.methods != nullptr) slots.push_back({Py_tp_methods, declaration.members.methods});
    if (declaration.members.attributes != nullptr) slots.push_back({Py_tp_getset, declaration.members.attributes});
    if (declaration.members.compare != nullptr) {
        slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(declaration.members.compare)});
    }
    slots.push_back({0, nullptr});

    // Instances have a fixed size (itemsize 0), and Py_TPFLAGS_BASETYPE is set only for
    // declarations marked subclassable.
    PyType_Spec spec = {
        .name = qualified_name.c_str(),
        .basicsize = static_cast<int>(declaration.instance_size),
        .itemsize = 0,
        .flags = static_cast<unsigned int>(Py_TPFLAGS_DEFAULT |
                                           (declaration.members.subclassable ? Py_TPFLAGS_BASETYPE : 0)),
        .slots = slots.data(),
    };
    // The interpreter copies the name and the documentation it needs.
    PyObject* made = PyType_FromSpec(&spec);
    // On failure the interpreter has already set an exception, which throw_python_error carries as
    // a C++ throw.
    if (made == nullptr) throw_python_error();
    return reinterpret_cast<PyTypeObject*>(made);
}

}  // namespace

void raise_not_constructed(PyObject* object) {
    std::string message = "'";
    message += type_name(object);
    message += "' object was created without calling its constructor";
    raise(PyExc_TypeError, message);
}

PyTypeObject* ClassObject::get() {
    // made_ caches the type for every later call, so the declaration is turned into a class once.
    return made_once(made_, [this] { return make_class(declaration_); });
}

}  // namespace solvane::ext
