#pragma once
// SharedCell<T>: one value behind a mutex. Writers replace or update it; readers copy it out.
// The lock is held for exactly one read or one write, never across a wait or I/O.
#include <mutex>
#include <utility>

namespace varn_base {

template <class T>
class SharedCell {
 public:
  SharedCell() = default;
  explicit SharedCell(T initial) : value_(std::move(initial)) {}

  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void set(T value) {
    std::lock_guard lock(mutex_);
    std::swap(value_, value);
  }

  // Runs `change(T&)` under the lock; keep it short and free of waits.
  template <class F>
  auto update(F&& change) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(change)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace varn_base
