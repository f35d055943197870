#pragma once
// What the screen has to say back to the remote (status reports, device attributes, colour
// answers), waiting for the session to send it. Bounded: a reply that does not fit is dropped
// whole, so a flood of requests from a hostile or confused remote cannot grow memory.
#include <cstddef>
#include <string>
#include <string_view>

namespace remote::vt {

class ReplyQueue {
 public:
  static constexpr std::size_t capacity = 4096;

  bool empty() const { return bytes_.empty(); }
  std::size_t dropped() const { return dropped_; }

  void push(std::string_view reply) {
    if (bytes_.size() + reply.size() > capacity) {
      ++dropped_;
      return;
    }
    bytes_ += reply;
  }
  // Everything queued, oldest first; the queue is empty afterwards.
  std::string take() {
    std::string taken;
    taken.swap(bytes_);
    return taken;
  }

 private:
  std::string bytes_;
  std::size_t dropped_ = 0;
};

}  // namespace remote::vt
