#include "remote/app/pages/session/session_page.hpp"

#include <array>

#include "platform/base/overloaded.hpp"
#include "platform/ui/chrome/shell.hpp"
#include "platform/ui/widget/button.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/session/remote_input.hpp"
#include "remote/app/pages/session/session_layout.hpp"
#include "remote/app/pages/session/status_card.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::session {

using varn_ui::scene::FontWeight;
namespace {

using remote::session::SessionStatus;
using State = SessionStatus::State;
using varn_ui::a11y::AccessNode;
using varn_ui::a11y::Role;
using varn_ui::scene::Point;

constexpr std::string_view kFullscreenLabel = "Fullscreen";

// The session shown on the page, if the page shows the connection the session belongs to.
struct ShownSession {
  const doc::ConnectionProfile* profile = nullptr;
  std::optional<SessionStatus> status;
  std::optional<ssh::HostKeyProblem> host_key;
};

ShownSession shown_session(const RemoteApp& app) {
  const auto* page = std::get_if<page::Session>(&app.page);
  if (page == nullptr) {
    return {};
  }
  ShownSession shown{app.find(page->connection), std::nullopt, std::nullopt};
  if (app.session_connection == page->connection) {
    shown.status = app.session_status();
    shown.host_key = host_key_problem_of(app.session);
  }
  return shown;
}

bool is_connected(const std::optional<SessionStatus>& status) {
  return status && status->state == State::Connected;
}

std::string_view scale_label(bool scale_to_fit) { return scale_to_fit ? "Scale: Fit" : "Scale: 1:1"; }

std::string_view stream_word(doc::ConnectionKind kind) {
  switch (kind) {
    case doc::ConnectionKind::Ssh:
      return "shell";
    case doc::ConnectionKind::Varn:
      return "workspace stream";
    case doc::ConnectionKind::Vnc:
    case doc::ConnectionKind::Rdp:
      break;
  }
  return "framebuffer";
}

UiTarget card_target(CardButton button, const varn_base::Uuid& id) {
  switch (button) {
    case CardButton::Retry:
      return target::Connect{id};
    case CardButton::TrustKey:
      return target::TrustHostKey{id};
    case CardButton::ForgetKey:
      return target::ForgetHostKey{id};
    case CardButton::EditProfile:
      return target::Edit{id};
    case CardButton::BackToList:
      break;
  }
  return target::Disconnect{};
}

void draw_button(const PaintContext& context, std::string_view label, varn_ui::widget::button::Style style, const Rect& rect, Point pointer) {
  varn_ui::widget::button::Button button{.label = std::string(label), .style = style};
  button.hovered = rect.contains(pointer);
  button.draw(context.scene, context.text, context.colors, rect);
}

void paint_toolbar(RemoteApp& app, const PaintContext& context, const Rect& area, const doc::ConnectionProfile& profile) {
  const bool picture_controls = profile.kind != doc::ConnectionKind::Ssh;
  const std::string_view scale = scale_label(app.session_view.scale_to_fit);
  const ToolbarGeometry bar =
      toolbar_geometry(area, picture_controls, context.text.measure_weighted(kFullscreenLabel, 13, FontWeight::Semibold).width,
                       context.text.measure_weighted(scale, 13, FontWeight::Semibold).width);
  const auto& colors = context.colors;
  context.scene.fill_rect(bar.bar, colors.panel);
  context.scene.fill_rect(Rect{bar.bar.x0, bar.bar.y1 - 1, bar.bar.x1, bar.bar.y1},
                          varn_ui::chrome::shell::chrome_hairline(colors));
  const double middle = bar.bar.center().y;
  context.scene.fill_circle(Point{area.x0 + 18, middle}, 5, colors.success);
  const varn_ui::scene::Size name = context.text.measure_weighted(profile.name, 14, FontWeight::Semibold);
  context.text.draw_text_weighted(context.scene, profile.name, Point{area.x0 + 32, middle - name.height / 2}, 14, FontWeight::Semibold,
                                  colors.text);
  const std::string detail = "· " + display_address(profile) + " · " + std::string(stream_word(profile.kind));
  const double detail_height = context.text.measure(detail, 12).height;
  context.text.draw_text(context.scene, detail, Point{area.x0 + 32 + name.width + 8, middle - detail_height / 2}, 12,
                         colors.muted);

  PaintedControls& painted = app.session_page.painted;
  if (bar.scale && bar.fullscreen) {
    draw_button(context, scale, varn_ui::widget::button::Style::Secondary, *bar.scale, app.pointer);
    draw_button(context, kFullscreenLabel, varn_ui::widget::button::Style::Secondary, *bar.fullscreen, app.pointer);
    app.hit_regions.push_back({target::ToggleScale{}, *bar.scale});
    app.hit_regions.push_back({target::ToggleFullscreen{}, *bar.fullscreen});
    painted.scale = bar.scale;
    painted.fullscreen = bar.fullscreen;
  }
  draw_button(context, "Disconnect", varn_ui::widget::button::Style::DestructiveQuiet, bar.disconnect, app.pointer);
  app.hit_regions.push_back({target::Disconnect{}, bar.disconnect});
  painted.toolbar_disconnect = bar.disconnect;
}

void paint_picture(RemoteApp& app, const PaintContext& context, const Rect& live) {
  SessionViewState& view = app.session_view;
  context.scene.fill_rect(live, varn_ui::scene::Color{0, 0, 0, 1});
  if (!view.picture) {
    view.desktop_rect.reset();
    context.text.draw_text(context.scene, "Connected — waiting for the first framebuffer update…",
                           Point{live.x0 + 24, live.y0 + 24}, 13, context.colors.muted);
  } else {
    const varn_ui::scene::ImageData& picture = *view.picture;
    const Rect drawn = picture_rect(live, picture.width, picture.height, view.scale_to_fit);
    const double width = std::max<std::uint32_t>(picture.width, 1);
    const double height = std::max<std::uint32_t>(picture.height, 1);
    context.scene.push_transform({drawn.x0, drawn.y0, drawn.width() / width, drawn.height() / height});
    context.scene.draw_image(picture, Rect{0, 0, width, height});
    context.scene.pop_transform();
    view.desktop_rect = drawn;
  }
  if (view.fullscreen) {
    context.text.draw_text(context.scene, "Esc to exit fullscreen", Point{live.x1 - 170, live.y0 + 12}, 12,
                           context.colors.muted);
  }
}

void paint_live(RemoteApp& app, const PaintContext& context, const Rect& area, const doc::ConnectionProfile& profile) {
  Rect live = area;
  if (!app.session_view.fullscreen) {
    paint_toolbar(app, context, area, profile);
    live.y0 += kToolbarHeight;
  }
  app.session_page.painted.surface = live;
  if (profile.kind != doc::ConnectionKind::Ssh) {
    paint_picture(app, context, live);
    return;
  }
  if (const auto* ssh = app.session ? std::get_if<ssh::SshSession>(&*app.session) : nullptr) {
    paint_terminal(context, live, ssh->terminal());
  } else {
    // A review state without a shell: an empty terminal.
    paint_terminal(context, live, vt::TerminalScreen(80, 24));
  }
}

std::string status_text(const std::optional<SessionStatus>& status) {
  if (!status) {
    return "Not connected";
  }
  switch (status->state) {
    case State::Connecting:
      return "Connecting";
    case State::Connected:
      return "Connected";
    case State::Closed:
      return "Session ended";
    case State::Unavailable:
      return "Not available: " + status->message;
    case State::Failed:
      return "Connection failed: " + status->message;
  }
  return "Not connected";
}

struct CardButtonNode {
  CardButton button;
  std::string_view verb;
  std::string_view name;
};
constexpr std::array<CardButtonNode, 4> kCardButtonNodes{{
    {CardButton::Retry, "connect", "Retry connection"},
    {CardButton::TrustKey, "trust-key", "Trust key"},
    {CardButton::ForgetKey, "forget-key", "Forget key"},
    {CardButton::EditProfile, "edit", "Edit connection"},
}};

AccessNode live_surface_node(const RemoteApp& app, doc::ConnectionKind kind) {
  const bool terminal = kind == doc::ConnectionKind::Ssh;
  AccessNode surface = AccessNode::keyed(terminal ? Role::Terminal : Role::Canvas, "remote.session.surface",
                                         terminal ? "Interactive SSH terminal" : "Interactive remote desktop");
  surface.with_description("Keyboard and pointer input are sent to the remote machine");
  surface.with_bounds(app.session_page.painted.surface);
  if (const auto* ssh = app.session ? std::get_if<ssh::SshSession>(&*app.session) : nullptr) {
    surface.with_value(screen_text(ssh->terminal()));
  }
  return surface;
}

// The session a key or pointer event may reach: connected, with no dialog in front of it.
template <typename Transport>
Transport* connected_transport(RemoteApp& app) {
  if (app.pending_confirmation || !app.session || !is_connected(app.session_status())) {
    return nullptr;
  }
  return std::get_if<Transport>(&*app.session);
}

bool is_escape_in_fullscreen(const RemoteApp& app, const varn_ui::input::KeyEvent& key) {
  return app.session_view.fullscreen && key.key == varn_ui::input::NamedKey::Escape;
}

rfb::PointerTracker& vnc_pointer(RemoteApp& app) {
  SessionPageState& state = app.session_page;
  if (state.vnc_pointer_generation != app.session_generation) {
    state.vnc_pointer.reset();
    state.vnc_pointer_generation = app.session_generation;
  }
  return state.vnc_pointer;
}

bool pointer_to_desktop(RemoteApp& app, rfb::VncSession& vnc, const varn_ui::input::Event& event, const Rect& rect) {
  const auto size = vnc.framebuffer_size();
  rfb::PointerTracker& tracker = vnc_pointer(app);
  auto send = [&](std::optional<rfb::PointerInput> input) {
    if (input) {
      (void)vnc.send_input(*input);  // a full queue drops the event; the view shows nothing
    }
  };
  return std::visit(varn_base::Overloaded{
                        [&](const varn_ui::input::PointerMove& move) {
                          send(tracker.move_to(move.position.x, move.position.y, rect, size));
                          return rect.contains(move.position);
                        },
                        [&](const varn_ui::input::PointerPress& press) {
                          if (!rect.contains(press.position)) {
                            tracker.move_to(press.position.x, press.position.y, rect, size);
                            return false;
                          }
                          send(tracker.move_to(press.position.x, press.position.y, rect, size));
                          send(tracker.press_or_release(press.button, press.pressed, rect, size));
                          return true;
                        },
                        [&](const varn_ui::input::Wheel& wheel) { return rect.contains(wheel.position); },
                        [](const varn_ui::input::KeyEvent&) { return false; },
                    },
                    event);
}

bool pointer_to_device(RemoteApp& app, device::DeviceSession& device, const varn_ui::input::Event& event,
                       const Rect& rect) {
  auto move_to = [&](Point position) {
    if (const auto mapped = device::map_pointer(position.x, position.y, device.picture_size(), rect)) {
      app.relay.send_input(device, *mapped);
      return true;
    }
    return false;
  };
  return std::visit(varn_base::Overloaded{
                        [&](const varn_ui::input::PointerMove& move) {
                          move_to(move.position);
                          return rect.contains(move.position);
                        },
                        [&](const varn_ui::input::PointerPress& press) {
                          if (!rect.contains(press.position)) {
                            return false;
                          }
                          if (move_to(press.position)) {
                            for (const auto& input : device::button_inputs(press.button, press.pressed)) {
                              app.relay.send_input(device, input);
                            }
                          }
                          return true;
                        },
                        [&](const varn_ui::input::Wheel& wheel) { return rect.contains(wheel.position); },
                        [](const varn_ui::input::KeyEvent&) { return false; },
                    },
                    event);
}

}  // namespace

std::optional<Rect> PaintedControls::disconnect() const {
  return toolbar_disconnect ? toolbar_disconnect : card_button(CardButton::BackToList);
}

std::optional<Rect> PaintedControls::card_button(CardButton button) const {
  const auto found = std::ranges::find(card_buttons, button, &CardButtonSlot::button);
  return found == card_buttons.end() ? std::nullopt : std::optional<Rect>(found->rect);
}

void toggle_scale(RemoteApp& app) { app.session_view.scale_to_fit = !app.session_view.scale_to_fit; }

void toggle_fullscreen(RemoteApp& app) { app.session_view.fullscreen = !app.session_view.fullscreen; }

bool key_to_device(RemoteApp& app, const varn_ui::input::KeyEvent& key) {
  device::DeviceSession* device = connected_transport<device::DeviceSession>(app);
  if (device == nullptr || is_escape_in_fullscreen(app, key)) {
    return false;
  }
  const auto routing = device_key(key, app.session_view.fullscreen);
  if (!routing) {
    return false;
  }
  if (routing->action == device::KeyRouting::Action::send && routing->input) {
    app.relay.send_input(*device, *routing->input);
  }
  return true;
}

bool key_to_terminal_or_desktop(RemoteApp& app, const varn_ui::input::KeyEvent& key) {
  const auto* page = std::get_if<page::Session>(&app.page);
  if (!key.pressed || page == nullptr || app.session_connection != page->connection ||
      is_escape_in_fullscreen(app, key)) {
    return false;
  }
  if (ssh::SshSession* ssh = connected_transport<ssh::SshSession>(app)) {
    if (std::string bytes = terminal_bytes(key); !bytes.empty()) {
      (void)ssh->send_input(std::move(bytes));  // a full queue drops the key
    }
    return true;
  }
  if (rfb::VncSession* vnc = connected_transport<rfb::VncSession>(app)) {
    if (const auto keysym = desktop_keysym(key)) {
      (void)vnc->send_input(rfb::KeyInput{true, *keysym});
      (void)vnc->send_input(rfb::KeyInput{false, *keysym});
    }
    return true;
  }
  return false;
}

bool pointer_to_remote(RemoteApp& app, const varn_ui::input::Event& event) {
  const std::optional<Rect> rect = app.session_view.desktop_rect;
  if (!rect) {
    return false;  // nothing drawn yet: nothing to point at
  }
  if (rfb::VncSession* vnc = connected_transport<rfb::VncSession>(app)) {
    return pointer_to_desktop(app, *vnc, event, *rect);
  }
  if (device::DeviceSession* device = connected_transport<device::DeviceSession>(app)) {
    return pointer_to_device(app, *device, event, *rect);
  }
  return false;
}

void paint(RemoteApp& app, const PaintContext& context) {
  app.session_page.painted = {};
  const ShownSession shown = shown_session(app);
  const Rect area = app.session_view.fullscreen ? context.window : context.area;
  if (shown.profile == nullptr) {
    context.text.draw_text(context.scene, "Connection no longer exists.", Point{area.x0 + 24, area.y0 + 24}, 14,
                           context.colors.muted);
    return;
  }
  std::optional<CardContent> card = card_content(shown.status, shown.profile->kind, shown.host_key);
  if (!card) {
    paint_live(app, context, area, *shown.profile);
    return;
  }
  // Messages are free text of any length: long ones take more lines instead of leaving the card.
  card->lines = wrap_detail_lines(card->lines, card_text_width(area),
                                  [&](std::string_view text) { return context.text.measure(text, 13).width; });
  const CardGeometry geometry = card_geometry(area, card->lines.size(), card->buttons);
  paint_card(context, *card, geometry, *shown.profile, app.pointer);
  for (const CardButtonSlot& slot : geometry.buttons) {
    app.hit_regions.push_back({card_target(slot.button, shown.profile->id), slot.rect});
  }
  app.session_page.painted.card_buttons = geometry.buttons;
}

AccessNode accessibility(const RemoteApp& app) {
  const ShownSession shown = shown_session(app);
  const PaintedControls& painted = app.session_page.painted;
  AccessNode group = AccessNode::keyed(Role::Group, "remote.session", "Remote session");
  group.with_child(AccessNode::keyed(Role::Heading, "remote.session.heading",
                                     shown.profile != nullptr ? shown.profile->name : "Remote session"));
  group.with_child(AccessNode::keyed(Role::StaticText, "remote.session.status", status_text(shown.status)));
  const bool connected = is_connected(shown.status);
  if (connected && shown.profile != nullptr) {
    group.with_child(live_surface_node(app, shown.profile->kind));
    if (shown.profile->kind != doc::ConnectionKind::Ssh) {
      AccessNode scale = AccessNode::control(Role::ToggleButton, "remote.session.scale", "Scale remote desktop to fit");
      scale.states.checked = app.session_view.scale_to_fit;
      group.with_child(std::move(scale.with_bounds(painted.scale)));
      group.with_child(std::move(AccessNode::control(Role::Button, "remote.session.fullscreen",
                                                     app.session_view.fullscreen ? "Exit fullscreen" : "Enter fullscreen")
                                     .with_bounds(painted.fullscreen)));
    }
  }
  if (shown.profile != nullptr) {
    // The card's buttons as painted: a key button stands where Retry would.
    for (const CardButtonNode& node : kCardButtonNodes) {
      if (const auto rect = painted.card_button(node.button)) {
        const std::string id = "remote.connection:" + shown.profile->id.to_string() + ":" + std::string(node.verb);
        group.with_child(std::move(AccessNode::control(Role::Button, id, std::string(node.name)).with_bounds(rect)));
      }
    }
  }
  group.with_child(std::move(
      AccessNode::control(Role::Button, "remote.session.disconnect", connected ? "Disconnect" : "Back to list")
          .with_bounds(painted.disconnect())));
  return group;
}

std::optional<bool> control(RemoteApp& app, std::string_view id, const varn_ui::widget::Invocation& /*invocation*/) {
  if (id == "remote.session.disconnect") {
    app.activate(target::Disconnect{});
    return true;
  }
  if (id == "remote.session.scale") {
    app.activate(target::ToggleScale{});
    return true;
  }
  if (id == "remote.session.fullscreen") {
    app.activate(target::ToggleFullscreen{});
    return true;
  }
  constexpr std::string_view prefix = "remote.connection:";
  if (!id.starts_with(prefix)) {
    return std::nullopt;
  }
  const std::string_view rest = id.substr(prefix.size());
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view verb = rest.substr(colon + 1);
  if (verb != "trust-key" && verb != "forget-key") {
    return std::nullopt;
  }
  const auto uuid = varn_base::Uuid::parse(rest.substr(0, colon));
  if (!uuid) {
    return false;
  }
  if (verb == "trust-key") {
    app.activate(target::TrustHostKey{*uuid});
  } else {
    app.activate(target::ForgetHostKey{*uuid});
  }
  return true;
}

}  // namespace remote::app::pages::session
