#pragma once
// A level-triggered eventfd: readable exactly while the owner says something is ready. The
// owner calls set() under its own lock, so the fd always mirrors the guarded state and one
// thread can poll() it beside a socket.
#include <expected>
#include <string>

#include "platform/base/unique_fd.hpp"

namespace varn_base {

class ReadinessSignal {
 public:
  // The eventfd is created on first use, so signals nobody polls cost no descriptor.
  std::expected<int, std::string> fd(bool ready_now);
  void set(bool ready);

 private:
  UniqueFd fd_;
  bool raised_ = false;
};

}  // namespace varn_base
