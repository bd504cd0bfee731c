#pragma once
// The C++ runtime keeps a record of each thread's exceptions in thread-local
// storage. In a library loaded at run time, as this module is, the C library
// allocates that storage on the thread's first throw, and ends the process
// when it cannot: most likely exactly when the throw is a std::bad_alloc
// reporting that memory ran out, including the one that the nothrow operator
// new throws and catches inside. So threads that may throw take the record
// beforehand, in a way that can fail without ending anything.

namespace solvane::ext {

// Makes the calling thread's exception record if it has none yet. False, with
// nothing made, when memory is too short for it: the thread must then neither
// throw nor allocate with the operator new.
bool take_exception_record() noexcept;

}  // namespace solvane::ext
