#pragma once
// The setup limits of one connection attempt, with the clock stopped while a person answers a
// login question. A person typing a password or reading a code off a phone is not a stalled
// server: OpenSSH puts no limit on its prompts either, and only the server's own grace time
// (sshd's LoginGraceTime) still runs. When the answer is in, the attempt continues with a
// full no-progress window and whatever was left of the total.
//
// Callers fetch watch() afresh for every step: resuming replaces the watch inside.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/base/connection_watch.hpp"

namespace remote::ssh {

class SetupWatch {
 public:
  using Clock = std::chrono::steady_clock;

  SetupWatch(varn_base::SetupLimits limits, const std::atomic<bool>& owner_gone)
      : limits_(limits), owner_gone_(owner_gone), counting_since_(Clock::now()) {
    watch_.emplace(limits_, owner_gone_);
  }

  varn_base::ConnectionWatch& watch() { return *watch_; }
  // "connection timed out: ..." naming the limits as configured, pauses or not.
  std::string timeout_text(varn_base::WaitEnd end) const {
    return varn_base::ConnectionWatch(limits_, owner_gone_).timeout_text(end);
  }
  const std::atomic<bool>& owner_gone() const { return owner_gone_; }

  // Runs `wait_for_person()` with the setup clock stopped, and returns what it returns.
  template <class F>
  auto paused(F&& wait_for_person) {
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - counting_since_);
    spent_ += used;
    auto result = std::forward<F>(wait_for_person)();
    counting_since_ = Clock::now();
    const auto left = std::max(limits_.in_total - spent_, std::chrono::milliseconds(0));
    watch_.emplace(varn_base::SetupLimits{limits_.without_progress, left}, owner_gone_);
    return result;
  }

 private:
  varn_base::SetupLimits limits_;
  const std::atomic<bool>& owner_gone_;
  Clock::time_point counting_since_;
  std::chrono::milliseconds spent_{0};
  std::optional<varn_base::ConnectionWatch> watch_;
};

}  // namespace remote::ssh
