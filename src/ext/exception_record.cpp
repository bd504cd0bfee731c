#include "ext/exception_record.hpp"

#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <exception>

#include "core/thread_slot.hpp"

namespace solvane::ext {
namespace {

// The size of the C++ runtime's thread-local block, which the C library
// allocates for each thread with malloc; 0 when it has none.
std::size_t runtime_tls_size() noexcept {
    struct Search {
        std::uintptr_t inside;  // an address in the runtime's code
        std::size_t tls_size = 0;
    } search{reinterpret_cast<std::uintptr_t>(&std::uncaught_exceptions)};
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) -> int {
            Search& search = *static_cast<Search*>(data);
            bool holds_the_runtime = false;
            std::size_t tls_size = 0;
            for (int i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[i];
                const std::uintptr_t start = object->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && search.inside - start < segment.p_memsz) holds_the_runtime = true;
                if (segment.p_type == PT_TLS) tls_size = segment.p_memsz;
            }
            if (holds_the_runtime) search.tls_size = tls_size;
            return holds_the_runtime;
        },
        &search);
    return search.tls_size;
}

}  // namespace

bool take_exception_record() noexcept {
    static const std::size_t tls_size = runtime_tls_size();
    // Marks the threads that have their record; without a slot, every call
    // makes sure again.
    static const ThreadSlot taken;
    if (taken.get() != nullptr) return true;
    // A block of the very size that the C library is about to ask for, freed
    // just before, waits in the thread's own cache of free blocks, where that
    // request finds it: it cannot fail once this one succeeded.
    void* room = std::malloc(tls_size == 0 ? 1 : tls_size);
    if (room == nullptr) return false;
    std::free(room);
    const int in_flight = std::uncaught_exceptions();
    // The call is declared pure, so an unused result would let the compiler
    // drop it: the empty instruction "uses" it.
    asm volatile("" : : "r"(in_flight));
    taken.set(&taken);
    return true;
}

}  // namespace solvane::ext
