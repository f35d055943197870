#pragma once
// What a page works with. `Seen` is what painting's results and the accessibility tree read:
// the state, the frame and the running sessions, all read-only. `View` is what painting and
// input use: the frame is theirs to write, input goes to the running sessions, and every change
// of the state is asked for with `activate`, which runs `update`.
#include "remote/app/app_state.hpp"
#include "remote/app/dispatch.hpp"
#include "remote/app/live_sessions.hpp"
#include "remote/device/device_relay.hpp"
#include "remote/app/pages/shell/frame.hpp"
#include "remote/app/ui_target.hpp"

namespace remote::app::pages {

struct Seen {
  const AppState& state;
  const shell::Frame& frame;
  const LiveSessions& live;

  const doc::ConnectionProfile* find(const varn_base::Uuid& id) const { return state.find(id); }
  const LiveSession* active_session() const { return live.active(state); }
};

struct View {
  const AppState& state;
  shell::Frame& frame;
  LiveSessions& live;
  // Device input goes out through the relay.
  device::DeviceRelay& relay;
  Dispatch& dispatch;

  operator Seen() const { return Seen{state, frame, live}; }
  const doc::ConnectionProfile* find(const varn_base::Uuid& id) const { return state.find(id); }
  LiveSession* active_session() const { return live.active(state); }
  void activate(const UiTarget& target) const { dispatch.activate(target); }
  void request_redraw() const { dispatch.request_redraw(); }
};

}  // namespace remote::app::pages
