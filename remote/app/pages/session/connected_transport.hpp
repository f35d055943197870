#pragma once
// The transport that input may reach: the active session's, connected, with no dialog in front
// of it. The terminal view and the routing of keys and pointer events ask the same question.
#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::session {

template <typename Transport>
Transport* connected_transport(const View& app) {
  LiveSession* session = app.active_session();
  if (app.state.pending_confirmation || session == nullptr || !is_connected(status_of(session))) {
    return nullptr;
  }
  return std::get_if<Transport>(session);
}

}  // namespace remote::app::pages::session
