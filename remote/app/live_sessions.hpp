#pragma once
// The running transports, by session key: the effects runner's own, never part of AppState.
// Pages read them (a terminal's screen, the newest remote picture) and send input to them.
#include <optional>
#include <utility>
#include <vector>

#include "remote/app/app_state.hpp"
#include "remote/app/live_session.hpp"

namespace remote::app {

class LiveSessions {
 public:
  LiveSession* find(SessionKey key);
  const LiveSession* find(SessionKey key) const;
  // The session shown by `state`, if its transport runs.
  LiveSession* active(const AppState& state) { return state.sessions.active ? find(*state.sessions.active) : nullptr; }
  const LiveSession* active(const AppState& state) const {
    return state.sessions.active ? find(*state.sessions.active) : nullptr;
  }
  void insert(SessionKey key, LiveSession session);
  // Hands the session back to the caller, who decides how it ends.
  std::optional<LiveSession> remove(SessionKey key);
  std::vector<std::pair<SessionKey, LiveSession>>& all() { return sessions_; }
  const std::vector<std::pair<SessionKey, LiveSession>>& all() const { return sessions_; }

 private:
  std::vector<std::pair<SessionKey, LiveSession>> sessions_;
};

}  // namespace remote::app
