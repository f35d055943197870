#pragma once
// How a session thread waits for its socket. No single wait lasts longer than a tenth of a
// second, so a dropped session handle is noticed promptly whatever the thread is doing. While
// the connection is being set up two more limits hold: a wait that sees no progress for
// `without_progress` ends, and so does any wait once the setup has taken `in_total`, so a
// server that goes silent or trickles one byte at a time cannot keep a session connecting.
#include <atomic>
#include <chrono>
#include <expected>
#include <string>

namespace varn_base {

struct SetupLimits {
  std::chrono::milliseconds without_progress{30'000};
  std::chrono::milliseconds in_total{60'000};
};

enum class WaitEnd {
  owner_gone,  // the session handle was dropped: end quietly
  no_progress,
  too_long,
  system,  // poll() itself failed; errno holds why
};

class ConnectionWatch {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kOwnerCheckInterval{100};

  // `owner_gone` turns true when the handle is dropped; it must outlive the watch.
  ConnectionWatch(SetupLimits limits, const std::atomic<bool>& owner_gone);

  // Waits until `fd` reports one of `events` (POLLIN, POLLOUT) or an error or hang-up, and
  // answers the reported events. Every answer counts as progress.
  std::expected<short, WaitEnd> wait(int fd, short events);

  // Ends the setup: from now on only the owner's leaving (or a failing poll) ends a wait.
  void setup_finished() { in_setup_ = false; }
  bool owner_gone() const { return owner_gone_.load(); }

  // The time left before a setup limit ends waiting, for waits done by someone else's poll.
  // Zero once a limit has passed; `kOwnerCheckInterval` at most.
  std::chrono::milliseconds next_wait() const;
  // Why waiting must stop now, if it must.
  std::expected<void, WaitEnd> check() const;

  // "connection timed out: ..." for the two setup limits.
  std::string timeout_text(WaitEnd end) const;

 private:
  SetupLimits limits_;
  const std::atomic<bool>& owner_gone_;
  Clock::time_point started_;
  Clock::time_point last_progress_;
  bool in_setup_ = true;
};

// "30 s", "1.5 s", "250 ms": a limit as the timeout texts show it.
std::string describe_duration(std::chrono::milliseconds duration);

}  // namespace varn_base
