#pragma once
// The per-object borrow check: a method that reads an object holds a shared
// borrow, a method that changes it an exclusive one, and the two exclude each
// other. The counter is atomic because calls may run on several threads while
// the interpreter lock is released or switched off.
#include <atomic>
#include <cstddef>
#include <limits>
#include <utility>

#include "ext/errors.hpp"

namespace solvane::ext {

class BorrowCounter {
  public:
    // Adds a shared borrow unless an exclusive one is held.
    bool try_share() noexcept {
        std::size_t seen = count_.load(std::memory_order_relaxed);
        do {
            if (seen == exclusive) return false;
        } while (!count_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return true;
    }
    // Takes the exclusive borrow if no borrow is held.
    bool try_own() noexcept {
        std::size_t idle = 0;
        return count_.compare_exchange_strong(idle, exclusive, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void release_shared() noexcept { count_.fetch_sub(1, std::memory_order_release); }
    void release_exclusive() noexcept { count_.store(0, std::memory_order_release); }

  private:
    static constexpr std::size_t exclusive = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> count_{0};
};

// Holds a shared borrow for its lifetime; RuntimeError "Already mutably borrowed" if refused.
class SharedBorrow {
  public:
    explicit SharedBorrow(BorrowCounter& counter) : counter_(&counter) {
        if (!counter.try_share()) raise(PyExc_RuntimeError, "Already mutably borrowed");
    }
    SharedBorrow(SharedBorrow&& other) noexcept : counter_(std::exchange(other.counter_, nullptr)) {}
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    SharedBorrow& operator=(SharedBorrow&&) = delete;
    ~SharedBorrow() {
        if (counter_ != nullptr) counter_->release_shared();
    }

  private:
    BorrowCounter* counter_;
};

// Holds the exclusive borrow for its lifetime; RuntimeError "Already borrowed" if refused.
class ExclusiveBorrow {
  public:
    explicit ExclusiveBorrow(BorrowCounter& counter) : counter_(counter) {
        if (!counter.try_own()) raise(PyExc_RuntimeError, "Already borrowed");
    }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    ~ExclusiveBorrow() { counter_.release_exclusive(); }

  private:
    BorrowCounter& counter_;
};

}  // namespace solvane::ext
