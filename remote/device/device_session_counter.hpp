#pragma once
// Hands out device session ids: 1 first, then one more per connect, stopping at the largest.
#include <cstdint>
#include <limits>

namespace remote::device {

class DeviceSessionCounter {
 public:
  DeviceSessionCounter() = default;
  explicit DeviceSessionCounter(std::uint64_t next) : next_(next) {}

  std::uint64_t take() {
    const std::uint64_t id = next_;
    if (next_ != std::numeric_limits<std::uint64_t>::max()) {
      ++next_;
    }
    return id;
  }
  std::uint64_t peek() const { return next_; }

 private:
  std::uint64_t next_ = 1;
};

}  // namespace remote::device
