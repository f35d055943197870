#include "remote/app/pages/session/session_page.hpp"

#include "remote/app/remote_app.hpp"

namespace remote::app::pages::session {

void toggle_scale(RemoteApp& app) { app.session_view.scale_to_fit = !app.session_view.scale_to_fit; }

void toggle_fullscreen(RemoteApp& app) { app.session_view.fullscreen = !app.session_view.fullscreen; }

bool key_to_device(RemoteApp& /*app*/, const varn_ui::input::KeyEvent& /*key*/) { return false; }

bool key_to_terminal_or_desktop(RemoteApp& /*app*/, const varn_ui::input::KeyEvent& /*key*/) { return false; }

bool pointer_to_remote(RemoteApp& /*app*/, const varn_ui::input::Event& /*event*/) { return false; }

void paint(RemoteApp& /*app*/, const PaintContext& /*context*/) {}

varn_ui::a11y::AccessNode accessibility(const RemoteApp& /*app*/) {
  return varn_ui::a11y::AccessNode::keyed(varn_ui::a11y::Role::Group, "remote.session", "Session");
}

std::optional<bool> control(RemoteApp& /*app*/, std::string_view /*id*/,
                            const varn_ui::widget::Invocation& /*invocation*/) {
  return std::nullopt;
}

}  // namespace remote::app::pages::session
