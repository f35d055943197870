#pragma once
// Follows the size of the terminal's area. A window being dragged larger passes through many
// sizes; the remote is told only the one the area keeps for 100 ms, so a full-screen program
// redraws once instead of once per step.
#include <chrono>
#include <optional>

#include "remote/ssh/ssh_input.hpp"

namespace remote::app::pages::session::terminal {

inline constexpr std::chrono::milliseconds kResizeSettle{100};

class ResizeFollower {
 public:
  using Clock = std::chrono::steady_clock;

  // `wanted`: the grid the area holds now; `current`: the grid the terminal has. Answers the size
  // to apply now, if any: at once when `immediate` (nothing runs that a redraw would bother),
  // otherwise once `wanted` has stood still for kResizeSettle.
  std::optional<ssh::PtySize> observe(ssh::PtySize wanted, ssh::PtySize current, Clock::time_point now,
                                      bool immediate);
  bool waiting() const { return pending_.has_value(); }

 private:
  struct Pending {
    ssh::PtySize size;
    Clock::time_point since;
  };
  std::optional<Pending> pending_;
};

}  // namespace remote::app::pages::session::terminal
