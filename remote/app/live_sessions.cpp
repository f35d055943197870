/*
 * Keeps the sessions in a vector searched from the front by key, with one entry per key as long as
 * entries are added through insert. Pointers from find lead into that vector, so they must not be
 * held across an insert or a remove.
 */
#include "remote/app/live_sessions.hpp"

#include <algorithm>

namespace remote::app {

LiveSession* LiveSessions::find(SessionKey key) {
  const auto found = std::ranges::find(sessions_, key, &std::pair<SessionKey, LiveSession>::first);
  return found == sessions_.end() ? nullptr : &found->second;
}

const LiveSession* LiveSessions::find(SessionKey key) const {
  const auto found = std::ranges::find(sessions_, key, &std::pair<SessionKey, LiveSession>::first);
  return found == sessions_.end() ? nullptr : &found->second;
}

void LiveSessions::insert(SessionKey key, LiveSession session) {
  if (LiveSession* existing = find(key)) {
    *existing = std::move(session);
    return;
  }
  sessions_.emplace_back(key, std::move(session));
}

std::optional<LiveSession> LiveSessions::remove(SessionKey key) {
  const auto found = std::ranges::find(sessions_, key, &std::pair<SessionKey, LiveSession>::first);
  if (found == sessions_.end()) {
    return std::nullopt;
  }
  // The session is moved out first, because erase destroys or overwrites the element that `found`
  // names.
  std::optional<LiveSession> removed(std::move(found->second));
  sessions_.erase(found);
  return removed;
}

}  // namespace remote::app
