#pragma once
// LatestSlot<T>: keeps only the newest value. A producer put()s (replacing what was there), a
// consumer take()s (emptying the slot). Used for pictures, where only the newest one matters.
#include <mutex>
#include <optional>
#include <utility>

namespace varn_base {

template <class T>
class LatestSlot {
 public:
  // Answers whether an untaken value was replaced.
  bool put(T value) {
    std::optional<T> replaced;
    {
      std::lock_guard lock(mutex_);
      replaced = std::exchange(value_, std::optional<T>(std::move(value)));
    }
    return replaced.has_value();  // the old value dies outside the lock
  }

  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

  bool has_value() const {
    std::lock_guard lock(mutex_);
    return value_.has_value();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace varn_base
