#pragma once
// Letting other Python threads run while the calling thread works on engine data.
#include "ext/python.hpp"

namespace solvane::ext {

// Releases the interpreter lock (detaches the thread) for its lifetime; takes
// it back on the way out, also when an exception leaves the scope. Nothing
// in the scope may touch a Python object.
class ReleasedInterpreterLock {
  public:
    ReleasedInterpreterLock() noexcept : saved_(PyEval_SaveThread()) {}
    ~ReleasedInterpreterLock() { PyEval_RestoreThread(saved_); }
    ReleasedInterpreterLock(const ReleasedInterpreterLock&) = delete;
    ReleasedInterpreterLock& operator=(const ReleasedInterpreterLock&) = delete;

  private:
    PyThreadState* saved_;
};

}  // namespace solvane::ext
