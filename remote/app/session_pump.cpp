// Every frame reads what the live session produced since the last one: terminal bytes into the
// screen, the newest framebuffer snapshot, the newest decoded device picture. No session thread
// ever wakes the UI thread; these reads never wait.
#include "platform/base/overloaded.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app {

void RemoteApp::pump_session() {
  if (!session) {
    return;
  }
  std::visit(varn_base::Overloaded{
                 [&](ssh::SshSession& ssh) {
                   if (ssh.pump_output()) {
                     request_redraw();
                   }
                 },
                 [&](rfb::VncSession& vnc) {
                   if (auto snapshot = vnc.take_frame(session_view.last_framebuffer_generation)) {
                     session_view.show_picture(std::move(*snapshot));
                     request_redraw();
                   }
                 },
                 [&](device::DeviceSession& device) {
                   if (auto picture = device.take_decoded_frame()) {
                     session_view.show_picture(std::move(*picture));
                     request_redraw();
                   }
                 },
                 [](const auto&) {},
             },
             *session);
}

}  // namespace remote::app
