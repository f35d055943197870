#include "remote/app/pages/session/terminal/resize_follower.hpp"

namespace remote::app::pages::session::terminal {

std::optional<ssh::PtySize> ResizeFollower::observe(ssh::PtySize wanted, ssh::PtySize current,
                                                    Clock::time_point now, bool immediate) {
  if (wanted == current) {
    pending_.reset();  // the area went back to the size the terminal has: nothing to tell
    return std::nullopt;
  }
  if (immediate) {
    pending_.reset();
    return wanted;
  }
  if (!pending_ || pending_->size != wanted) {
    pending_ = Pending{wanted, now};  // the area moved again: the wait starts over
    return std::nullopt;
  }
  if (now - pending_->since < kResizeSettle) {
    return std::nullopt;
  }
  pending_.reset();
  return wanted;
}

}  // namespace remote::app::pages::session::terminal
