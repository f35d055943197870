/*
 * Splits waiting into short polls, so that the owner's flag and the setup limits are looked at
 * again between them. wait() asks check() whether it may go on, sleeps for next_wait() at most,
 * and moves the progress mark when poll reports something. Code that polls by itself can use the
 * same two methods, but does not move that mark.
 */
#include "platform/base/connection_watch.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace varn_base {

using std::chrono::milliseconds;

ConnectionWatch::ConnectionWatch(SetupLimits limits, const std::atomic<bool>& owner_gone)
    : limits_(limits), owner_gone_(owner_gone), started_(Clock::now()), last_progress_(started_) {}

std::expected<void, WaitEnd> ConnectionWatch::check() const {
  // Tested before the limits, so a dropped handle wins over a timeout that has also passed.
  if (owner_gone_.load()) {
    return std::unexpected(WaitEnd::owner_gone);
  }
  if (!in_setup_) {
    return {};
  }
  const auto now = Clock::now();
  if (now - started_ >= limits_.in_total) {
    return std::unexpected(WaitEnd::too_long);
  }
  if (now - last_progress_ >= limits_.without_progress) {
    return std::unexpected(WaitEnd::no_progress);
  }
  return {};
}

milliseconds ConnectionWatch::next_wait() const {
  if (!in_setup_) {
    return kOwnerCheckInterval;
  }
  const auto now = Clock::now();
  const auto until = std::min(started_ + limits_.in_total, last_progress_ + limits_.without_progress);
  // Rounded up: 0.4 ms left becomes 1 ms, where rounding down would make poll return at once and
  // spin until the limit.
  const auto left = std::chrono::ceil<milliseconds>(until - now);
  return std::clamp(left, milliseconds(0), kOwnerCheckInterval);
}

std::expected<short, WaitEnd> ConnectionWatch::wait(int fd, short events) {
  for (;;) {
    if (auto allowed = check(); !allowed) {
      return std::unexpected(allowed.error());
    }
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(next_wait().count()));
    // An interrupted poll, like one that timed out, goes round again through check() with a newly
    // computed wait.
    if (ready < 0 && errno != EINTR) {
      return std::unexpected(WaitEnd::system);
    }
    if (ready > 0) {
      last_progress_ = Clock::now();
      return watched.revents;
    }
  }
}

std::string ConnectionWatch::timeout_text(WaitEnd end) const {
  if (end == WaitEnd::too_long) {
    return "connection timed out: setup took longer than " + describe_duration(limits_.in_total);
  }
  return "connection timed out: no response from the server for " + describe_duration(limits_.without_progress);
}

std::string describe_duration(milliseconds duration) {
  const auto count = duration.count();
  if (count % 1000 == 0) {
    return std::to_string(count / 1000) + " s";
  }
  // 1500 gives "1.5 s", while 1250 is no whole tenth and stays "1250 ms".
  if (count > 1000 && count % 100 == 0) {
    return std::to_string(count / 1000) + "." + std::to_string(count % 1000 / 100) + " s";
  }
  return std::to_string(count) + " ms";
}

}  // namespace varn_base
