#include "remote/app/pages/shell/shell.hpp"

#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::shell {

void layout(RemoteApp& app, varn_ui::scene::Rect content, const varn_ui::app::WindowMetrics& /*metrics*/) {
  app.navigation.layout(content);
}

void paint(RemoteApp& app, varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
           const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme) {
  app.hit_regions.clear();
  for (std::size_t field = 0; field < kFieldCount; ++field) {
    varn_ui::widget::text_input::TextInput& input = app.text_inputs[field];
    const std::string* model = field == kSearchField ? &app.search_text : app.form.text_of(field);
    if (model != nullptr && !input.focused() && input.text() != *model) {
      input.set_text(*model);
    }
  }
  app.advance_frame_clock();
  app.pump_session();
  const varn_ui::scene::Rect window = app.navigation.content_rect;
  scene.fill_rect(window, colors.background);
  const PaintContext context{scene, text, colors, theme.scale, window, window};
  if (std::holds_alternative<page::Form>(app.page)) {
    form::paint(app, context);
  } else if (std::holds_alternative<page::Session>(app.page)) {
    session::paint(app, context);
  }
  confirm::paint(app, context);
}

bool event(RemoteApp& app, const varn_ui::input::Event& event, varn_ui::app::EventContext& /*context*/) {
  // Quitting is the one shortcut that outranks a live terminal; a device session takes every key.
  const auto* key = std::get_if<varn_ui::input::KeyEvent>(&event);
  if (key != nullptr && key->pressed && key->modifiers.any_command() &&
      (key->character == "q" || key->character == "Q")) {
    const auto status = app.session_status();
    const bool device_has_keys = app.session && std::holds_alternative<device::DeviceSession>(*app.session) &&
                                 status && status->state == remote::session::SessionStatus::State::Connected &&
                                 key->code;
    if (!app.pending_confirmation && !device_has_keys) {
      app.quit_requested = true;
      return true;
    }
  }
  return false;
}

varn_ui::a11y::AccessNode accessibility_tree(const RemoteApp& app) {
  auto root = varn_ui::a11y::AccessNode::keyed(varn_ui::a11y::Role::Window, "remote.window", "Remote");
  root.with_bounds(app.navigation.content_rect);
  if (std::holds_alternative<page::Form>(app.page)) {
    root.with_child(form::accessibility(app));
  } else if (std::holds_alternative<page::Session>(app.page)) {
    root.with_child(session::accessibility(app));
  }
  if (auto dialog = confirm::accessibility(app)) {
    root.with_child(std::move(*dialog));
  }
  if (app.notice) {
    root.with_child(
        varn_ui::a11y::AccessNode::keyed(varn_ui::a11y::Role::StaticText, "remote.action.notice", *app.notice));
  }
  return root;
}

bool control(RemoteApp& app, std::string_view id, const varn_ui::widget::Invocation& invocation) {
  if (app.pending_confirmation) {
    return false;
  }
  if (auto handled = form::control(app, id, invocation)) {
    return *handled;
  }
  if (auto handled = session::control(app, id, invocation)) {
    return *handled;
  }
  return false;
}

}  // namespace remote::app::pages::shell
