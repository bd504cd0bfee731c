#pragma once
// One pointer per thread, under a key of the threads library rather than a
// C++ thread_local: in a library loaded at run time, as a Python extension
// is, the C library allocates a thread_local's storage on the thread's first
// use and ends the process when it cannot, and registering the destructor of
// one can fail the same way. A key's slot costs no allocation, and each
// failure here is an ordinary one that the caller can answer.

#include <pthread.h>

namespace solvane {

class ThreadSlot {
public:
    // `destroy`, if given, runs as a thread whose slot holds a pointer ends.
    explicit ThreadSlot(void (*destroy)(void*) = nullptr) noexcept
        : made_(pthread_key_create(&key_, destroy) == 0) {}
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    // The calling thread's pointer; null until set.
    void* get() const noexcept { return made_ ? pthread_getspecific(key_) : nullptr; }
    // False when the pointer cannot be kept: the process has used up its
    // keys, or the threads library had no memory for the slot.
    bool set(const void* value) const noexcept { return made_ && pthread_setspecific(key_, value) == 0; }

private:
    pthread_key_t key_;
    bool made_;
};

}  // namespace solvane
