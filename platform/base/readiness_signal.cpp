/*
 * Mirrors a ready flag in an eventfd, with raised_ remembering what the counter holds. fd()
 * creates the descriptor and then calls set(), so state from before its creation is not lost.
 */
#include "platform/base/readiness_signal.hpp"

#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace varn_base {

std::expected<int, std::string> ReadinessSignal::fd(bool ready_now) {
  if (!fd_) {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) {
      return std::unexpected(std::string("eventfd: ") + std::strerror(errno));
    }
    fd_.reset(fd);
    raised_ = false;
  }
  set(ready_now);
  return fd_.get();
}

void ReadinessSignal::set(bool ready) {
  // Skipping repeats keeps the counter at 0 or 1, so one read empties it.
  if (!fd_ || ready == raised_) {
    return;
  }
  std::uint64_t value = 1;
  if (ready) {
    // Cannot overflow: the counter only ever holds 0 or 1.
    [[maybe_unused]] auto written = ::write(fd_.get(), &value, sizeof value);
  } else {
    [[maybe_unused]] auto read = ::read(fd_.get(), &value, sizeof value);
  }
  raised_ = ready;
}

}  // namespace varn_base
