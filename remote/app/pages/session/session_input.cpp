// Input to the remote: which key and pointer events reach the live session of the page, and the
// one adapter from toolkit key events to each transport's key input.
#include "remote/app/pages/session/session_input.hpp"

#include <array>
#include <utility>

#include "platform/base/overloaded.hpp"
#include "remote/app/pages/session/connected_transport.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/session/terminal/terminal_live.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/rfb/keysyms.hpp"

namespace remote::app::pages::session {
namespace {

using varn_ui::input::NamedKey;

// One row ties a toolkit key to its terminal and desktop names. A key that should work on both
// transports needs both columns filled.
struct NamedKeyMapping {
  NamedKey toolkit;
  vt::Key terminal;
  rfb::NamedKey desktop;
};

// clang-format off
constexpr std::array<NamedKeyMapping, 12> kNamedKeys{{
    {NamedKey::Enter,      vt::Key::enter,       rfb::NamedKey::enter},
    {NamedKey::Tab,        vt::Key::tab,         rfb::NamedKey::tab},
    {NamedKey::Space,      vt::Key::space,       rfb::NamedKey::space},
    {NamedKey::Backspace,  vt::Key::backspace,   rfb::NamedKey::backspace},
    {NamedKey::Escape,     vt::Key::escape,      rfb::NamedKey::escape},
    {NamedKey::Delete,     vt::Key::delete_key,  rfb::NamedKey::delete_key},
    {NamedKey::ArrowUp,    vt::Key::arrow_up,    rfb::NamedKey::up},
    {NamedKey::ArrowDown,  vt::Key::arrow_down,  rfb::NamedKey::down},
    {NamedKey::ArrowRight, vt::Key::arrow_right, rfb::NamedKey::right},
    {NamedKey::ArrowLeft,  vt::Key::arrow_left,  rfb::NamedKey::left},
    {NamedKey::Home,       vt::Key::home,        rfb::NamedKey::other},
    {NamedKey::End,        vt::Key::end,         rfb::NamedKey::other},
}};
// clang-format on

const NamedKeyMapping* named_mapping(NamedKey key) {
  // A linear search is enough for twelve rows. The first match wins, so a second row for the same
  // toolkit key would have no effect.
  for (const NamedKeyMapping& mapping : kNamedKeys) {
    if (mapping.toolkit == key) {
      return &mapping;
    }
  }
  return nullptr;
}

using varn_ui::scene::Point;

// Both key routes ask this before sending, which keeps Escape from the remote in fullscreen and
// leaves the event unconsumed for the caller.
bool is_escape_in_fullscreen(Seen app, const varn_ui::input::KeyEvent& key) {
  return app.state.session_display.fullscreen && key.key == varn_ui::input::NamedKey::Escape;
}

// The tracker lives in the page state and outlasts single events. It is reset when the active
// session's id differs from the one it was last used with, so pointer state from one session does
// not carry into the next. Id 0 stands for no active session.
rfb::PointerTracker& vnc_pointer(const View& app) {
  SessionPageState& state = app.frame.session_page;
  const std::uint64_t session = app.state.sessions.active ? app.state.sessions.active->value : 0;
  if (state.vnc_pointer_generation != session) {
    state.vnc_pointer.reset();
    state.vnc_pointer_generation = session;
  }
  return state.vnc_pointer;
}

// Returns whether the event belongs to the desktop, not whether anything was sent: a wheel turn
// over the picture is consumed without sending. The rectangle is the whole picture, which may
// reach beyond the visible area.
bool pointer_to_desktop(const View& app, rfb::VncSession& vnc, const varn_ui::input::Event& event, const Rect& rect) {
  const auto size = vnc.framebuffer_size();
  rfb::PointerTracker& tracker = vnc_pointer(app);
  auto send = [&](std::optional<rfb::PointerInput> input) {
    if (input) {
      (void)vnc.send_input(*input);  // a full queue drops the event; the view shows nothing
    }
  };
  return std::visit(varn_base::Overloaded{
                        [&](const varn_ui::input::PointerMove& move) {
                          // The tracker decides whether a move yields input; an empty result sends
                          // nothing. The return value depends on the rectangle alone.
                          send(tracker.move_to(move.position.x, move.position.y, rect, size));
                          return rect.contains(move.position);
                        },
                        [&](const varn_ui::input::PointerPress& press) {
                          if (!rect.contains(press.position)) {
                            tracker.move_to(press.position.x, press.position.y, rect, size);
                            return false;
                          }
                          // The move goes out before the button change, so the desktop sees the
                          // button act at the position of this event and not at the previous one.
                          send(tracker.move_to(press.position.x, press.position.y, rect, size));
                          send(tracker.press_or_release(press.button, press.pressed, rect, size));
                          return true;
                        },
                        [&](const varn_ui::input::Wheel& wheel) { return rect.contains(wheel.position); },
                        [](const varn_ui::input::KeyEvent&) { return false; },
                    },
                    event);
}

// Works without a tracker: every position is mapped afresh from the device's current picture size
// and the drawn rectangle.
bool pointer_to_device(const View& app, device::DeviceSession& device, const varn_ui::input::Event& event,
                       const Rect& rect) {
  // True only if the position maps to a point on the device; the press handler relies on this
  // before it sends buttons.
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
                          // Buttons follow only after a mapped move, so a button is not sent for a
                          // position the device was not given. The event still counts as consumed
                          // because it lies inside the picture.
                          if (move_to(press.position)) {
                            // One button change can expand to several inputs; they are relayed in
                            // the order given.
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

// Builds a terminal key event from the table row or the typed text, then lets the encoder turn it
// into bytes. The named key is tried first, so Enter stays Enter even if the event also carries
// text.
std::string terminal_bytes(const varn_ui::input::KeyEvent& key, vt::KeyboardModes modes) {
  vt::KeyEvent event;
  if (const NamedKeyMapping* named = named_mapping(key.key)) {
    event.key = named->terminal;
  } else if (key.key == NamedKey::None && (!key.character.empty() || !key.text.empty())) {
    // Requires both no key name and some text; any other key missing from the table keeps the
    // default event.key.
    event.key = vt::Key::character;
  }
  event.character = key.character;
  event.text = key.text;
  // Positional initialisation: swapping two values here would silently swap modifiers.
  event.modifiers = {key.modifiers.control, key.modifiers.shift, key.modifiers.alt, key.modifiers.super};
  return vt::bytes_for_key(event, modes);
}

// A key without a row is passed on as `other` together with its text, so ordinary characters are
// resolved from the text.
std::optional<std::uint32_t> desktop_keysym(const varn_ui::input::KeyEvent& key) {
  const NamedKeyMapping* named = named_mapping(key.key);
  return rfb::keysym_for_key_press(named != nullptr ? named->desktop : rfb::NamedKey::other, key.text);
}

// Routes by physical code, not by the character typed, and passes the pressed flag on, so releases
// are routed as well as presses.
std::optional<device::KeyRouting> device_key(const varn_ui::input::KeyEvent& key, bool fullscreen) {
  if (!key.code) {
    return std::nullopt;
  }
  return device::route_key(*key.code, key.pressed, fullscreen);
}

// Handles presses and releases alike. True means the key has been dealt with, which includes
// routings that send nothing.
bool key_to_device(const View& app, const varn_ui::input::KeyEvent& key) {
  device::DeviceSession* device = connected_transport<device::DeviceSession>(app);
  if (device == nullptr || is_escape_in_fullscreen(app, key)) {
    return false;
  }
  const auto routing = device_key(key, app.state.session_display.fullscreen);
  if (!routing) {
    return false;
  }
  // Both conditions matter: the action must be `send` and an input must be present before it is
  // dereferenced.
  if (routing->action == device::KeyRouting::Action::send && routing->input) {
    app.relay.send_input(*device, *routing->input);
  }
  return true;
}

// Reacts to presses only, and only when the page shows the connection that is active; otherwise
// typing on one connection's page could reach another's session.
bool key_to_terminal_or_desktop(const View& app, const varn_ui::input::KeyEvent& key) {
  const auto* page = std::get_if<page::Session>(&app.state.page);
  if (!key.pressed || page == nullptr || app.state.sessions.active_connection() != page->connection ||
      is_escape_in_fullscreen(app, key)) {
    return false;
  }
  if (ssh::SshSession* ssh = connected_transport<ssh::SshSession>(app)) {
    // The modes are read from the terminal for each key, so a change made by the remote program
    // applies to the very next press.
    if (std::string bytes = terminal_bytes(key, vt::keyboard_modes(ssh->terminal().modes())); !bytes.empty()) {
      (void)ssh->send_input(std::move(bytes));  // a full queue drops the key
      // Runs only when the key produced bytes. A key that encodes to nothing is still consumed
      // below, but does not count as typing.
      terminal::typed_to_remote(app);
    }
    return true;
  }
  if (rfb::VncSession* vnc = connected_transport<rfb::VncSession>(app)) {
    // Releases were turned away at the top, so a press has to send both down and up here. A key
    // without a keysym sends nothing yet is consumed.
    if (const auto keysym = desktop_keysym(key)) {
      (void)vnc->send_input(rfb::KeyInput{true, *keysym});
      (void)vnc->send_input(rfb::KeyInput{false, *keysym});
    }
    return true;
  }
  return false;
}

// The order of the checks matters: a drawn picture, a connected VNC or device session, local
// panning, then the visible area. Only what passes all of them is forwarded.
bool pointer_to_remote(const View& app, const varn_ui::input::Event& event) {
  const std::optional<Rect> rect = app.frame.session_view.desktop_rect;
  if (!rect) {
    return false;  // nothing drawn yet: nothing to point at
  }
  rfb::VncSession* vnc = connected_transport<rfb::VncSession>(app);
  // Looked up only without a VNC session, so exactly one of the two pointers is set after the next
  // check, and the final return can dereference safely by testing vnc alone.
  device::DeviceSession* device = vnc == nullptr ? connected_transport<device::DeviceSession>(app) : nullptr;
  if (vnc == nullptr && device == nullptr) {
    return false;
  }
  // Panning gets the event first, so a wheel turn or middle drag that moves the view is not also
  // sent to the remote.
  if (pan_view(app, event)) {
    return true;
  }
  // Only the part of the picture the area shows can be pointed at.
  const Rect live = app.frame.session_page.painted.surface.value_or(*rect);
  // Key events have no position; the empty point is a filler that the next check ignores.
  const Point at = std::visit(varn_base::Overloaded{[](const varn_ui::input::KeyEvent&) { return Point{}; },
                                                    [](const auto& pointer) { return pointer.position; }},
                              event);
  // At 1:1 the picture rectangle can reach past the surface. Panned down by 100, it starts 100
  // above the area, and without this check a click there would land on the remote.
  if (!std::holds_alternative<varn_ui::input::KeyEvent>(event) && !live.contains(at)) {
    return false;
  }
  // The full picture rectangle is passed, not the visible part, because positions are mapped
  // relative to the whole picture.
  return vnc != nullptr ? pointer_to_desktop(app, *vnc, event, *rect) : pointer_to_device(app, *device, event, *rect);
}

// Moves the local view of a 1:1 picture larger than its area. True means the event was used for
// panning and must go no further.
bool pan_view(const View& app, const varn_ui::input::Event& event) {
  SessionViewState& view = app.frame.session_view;
  if (app.state.session_display.scale_to_fit || !view.picture || !app.frame.session_page.painted.surface) {
    // Dropping the drag here keeps an old one from resuming when the view becomes pannable again.
    view.pan_drag.reset();
    return false;
  }
  const Rect live = *app.frame.session_page.painted.surface;
  const Point limit = pan_limit(live, view.picture->width, view.picture->height);
  if (limit.x <= 0 && limit.y <= 0) {
    view.pan_drag.reset();
    return false;
  }
  // Clamps each axis and redraws only on a real change. With a limit of 640, a pan of 620 plus 40
  // stops at 640, and the next step the same way requests no redraw.
  const auto move_to = [&](Point pan) {
    const Point clamped{std::clamp(pan.x, 0.0, limit.x), std::clamp(pan.y, 0.0, limit.y)};
    if (clamped.x != view.pan.x || clamped.y != view.pan.y) {
      view.pan = clamped;
      app.request_redraw();
    }
  };
  return std::visit(
      varn_base::Overloaded{
          [&](const varn_ui::input::Wheel& wheel) {
            if (!live.contains(wheel.position)) {
              return false;
            }
            constexpr double kLine = 40;
            // Line-based wheels are scaled to 40 per line, so 3 lines move the view by 120; other
            // units are used as they come.
            const double unit = wheel.unit == varn_ui::input::WheelUnit::Lines ? kLine : 1;
            // Shift turns the vertical wheel sideways, as in other viewers.
            const double across = (wheel.modifiers.shift ? wheel.dy : wheel.dx) * unit;
            const double down = (wheel.modifiers.shift ? 0 : wheel.dy) * unit;
            move_to({view.pan.x + across, view.pan.y + down});
            // Consumed even when the view is already at its edge, so the remote does not start
            // receiving the wheel there.
            return true;
          },
          [&](const varn_ui::input::PointerPress& press) {
            if (press.button != varn_ui::input::PointerButton::Middle) {
              return false;
            }
            // Stores the pointer position and the pan at the start. Moves are computed from these
            // fixed values, so clamping at an edge does not build up an offset.
            if (press.pressed && live.contains(press.position)) {
              view.pan_drag = SessionViewState::PanDrag{press.position, view.pan};
              return true;
            }
            // A release ends the drag wherever the pointer is, and is consumed only if a drag was
            // running. Otherwise the middle button goes on to the remote.
            const bool ended = !press.pressed && view.pan_drag.has_value();
            view.pan_drag.reset();
            return ended;
          },
          [&](const varn_ui::input::PointerMove& move) {
            // Without a drag, moves are left for the remote. With a drag begun at x 300 and pan
            // 100, moving to x 250 gives 100 - (250 - 300) = 150, before clamping.
            if (!view.pan_drag) {
              return false;
            }
            // Dragging moves the picture with the pointer, so the view moves the other way.
            move_to({view.pan_drag->pan.x - (move.position.x - view.pan_drag->from.x),
                     view.pan_drag->pan.y - (move.position.y - view.pan_drag->from.y)});
            return true;
          },
          [](const varn_ui::input::KeyEvent&) { return false; },
      },
      event);
}

}  // namespace remote::app::pages::session
