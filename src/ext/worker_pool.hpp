#pragma once
// TEMPORARY STUB: serial
#include <cstddef>
namespace solvane::ext {
class WorkerPool {
  public:
    static WorkerPool& process_pool() { static WorkerPool pool; return pool; }
    template <class Body> void for_each_chunk(std::size_t count, Body&& body) { if (count) body(std::size_t{0}, count); }
};
}
