// Every tick reads what the live session produced since the last one: terminal bytes into the
// screen, the newest framebuffer snapshot, the newest decoded device picture. No session thread
// ever wakes the UI thread; these reads never wait, and no picture is copied.
#include "platform/base/overloaded.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app {

void RemoteApp::pump_session() {
  if (auto status = session_status(); status != seen_session_status_) {
    seen_session_status_ = std::move(status);
    request_redraw();
  }
  if (!session) {
    return;
  }
  // A connected session shows its machine online in the list (in memory only; the document is
  // not written for it).
  if (const auto status = session_status(); status && status->state == session::SessionStatus::State::Connected &&
                                            session_connection) {
    if (doc::ConnectionProfile* profile = find(*session_connection)) {
      profile->presence = doc::Presence::Online;
    }
  }
  std::visit(varn_base::Overloaded{
                 [&](ssh::SshSession& ssh) {
                   if (ssh.pump_output()) {
                     request_redraw();
                   }
                 },
                 [&](rfb::VncSession& vnc) {
                   if (auto snapshot = vnc.take_frame(session_view.last_framebuffer_generation)) {
                     session_view.show_snapshot(std::move(*snapshot));
                     request_redraw();
                   }
                 },
                 [&](device::DeviceSession& device) {
                   if (auto picture = device.take_decoded_frame()) {
                     session_view.show_decoded(std::move(*picture));
                     request_redraw();
                   }
                 },
                 [](const auto&) {},
             },
             *session);
}

}  // namespace remote::app
