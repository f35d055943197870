#include "remote/app/pages/session/terminal/terminal_live.hpp"

#include <cmath>

#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/session/terminal/view_lines.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/vt/key_encoding.hpp"

namespace remote::app::pages::session::terminal {
namespace {

using varn_ui::input::NamedKey;
using varn_ui::scene::Point;
using varn_ui::scene::Rect;

constexpr double kChipTextSize = 12;
constexpr double kChipHeight = 26;
constexpr double kChipMargin = 14;

// The shell of the page's session, when it is connected and nothing stands in front of it.
ssh::SshSession* connected_shell(const View& app) {
  const auto* page = std::get_if<page::Session>(&app.state.page);
  LiveSession* session = app.active_session();
  if (page == nullptr || session == nullptr || app.state.pending_confirmation ||
      app.state.sessions.active_connection() != page->connection || !is_connected(status_of(session))) {
    return nullptr;
  }
  return std::get_if<ssh::SshSession>(session);
}

TerminalViewState& view_state(const View& app) {
  TerminalViewState& state = app.frame.session_page.terminal;
  state.belong_to(app.state.sessions.active ? app.state.sessions.active->value : 0);
  return state;
}

void scroll(const View& app, const vt::TerminalScreen& screen, std::ptrdiff_t lines) {
  ScrollView& view = view_state(app).scroll;
  const std::size_t before = view.offset;
  view.scroll_by(lines, max_scroll_offset(screen));
  if (view.offset != before) {
    app.request_redraw();
  }
}

std::ptrdiff_t page_lines(const vt::TerminalScreen& screen) {
  return std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(screen.row_count()) - 1, 1);
}

void send_arrows(ssh::SshSession& shell, bool up, int count) {
  vt::KeyEvent arrow;
  arrow.key = up ? vt::Key::arrow_up : vt::Key::arrow_down;
  const vt::TerminalModes& modes = shell.terminal().modes();
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    bytes += vt::bytes_for_key(arrow, vt::KeyboardModes{modes.application_cursor_keys, modes.application_keypad});
  }
  if (!bytes.empty()) {
    (void)shell.send_input(std::move(bytes));  // a full queue drops the turn, as it drops keys
  }
}

}  // namespace

void paint_live_terminal(const View& app, const PaintContext& context, const Rect& live,
                         const vt::TerminalScreen& screen) {
  TerminalViewState& state = view_state(app);
  state.scroll.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  paint_terminal(context, live, screen, TerminalViewing{state.scroll.offset, {}});
  state.grid = Rect{live.x0 + kGridInset, live.y0 + kGridInset,
                    live.x0 + kGridInset + kCellWidth * static_cast<double>(screen.columns()),
                    live.y0 + kGridInset + kCellHeight * static_cast<double>(screen.row_count())};
  if (const auto thumb = scroll_indicator(live, screen.row_count(), max_scroll_offset(screen), state.scroll.offset)) {
    context.scene.fill_rounded_rect(*thumb, 2, context.colors.text.with_opacity(0.55));
  }
  state.new_output_chip.reset();
  if (state.scroll.new_output) {
    const varn_ui::scene::Size label = context.text.measure(kNewOutputLabel, kChipTextSize);
    const double width = label.width + 24;
    const Rect chip{live.x1 - kChipMargin - width, live.y1 - kChipMargin - kChipHeight, live.x1 - kChipMargin,
                    live.y1 - kChipMargin};
    context.scene.fill_rounded_rect(chip, kChipHeight / 2, context.colors.accent);
    context.text.draw_text(context.scene, kNewOutputLabel, Point{chip.x0 + 12, chip.center().y - label.height / 2},
                           kChipTextSize, context.colors.text);
    state.new_output_chip = chip;
  }
}

bool terminal_pointer(const View& app, const varn_ui::input::Event& event) {
  ssh::SshSession* shell = connected_shell(app);
  const std::optional<Rect> live = app.frame.session_page.painted.surface;
  if (shell == nullptr || !live) {
    return false;
  }
  const vt::TerminalScreen& screen = shell->terminal();
  TerminalViewState& state = view_state(app);
  if (const auto* press = std::get_if<varn_ui::input::PointerPress>(&event)) {
    if (press->pressed && press->button == varn_ui::input::PointerButton::Primary && state.new_output_chip &&
        state.new_output_chip->contains(press->position)) {
      state.scroll.to_bottom();
      app.request_redraw();
      return true;
    }
    return false;
  }
  const auto* wheel = std::get_if<varn_ui::input::Wheel>(&event);
  if (wheel == nullptr || !live->contains(wheel->position) || wheel->dy == 0) {
    return false;
  }
  const double lines = wheel->unit == varn_ui::input::WheelUnit::Lines ? wheel->dy * kWheelLines
                                                                       : wheel->dy / kCellHeight;
  // A small turn still moves a line.
  const auto whole = static_cast<std::ptrdiff_t>(std::copysign(std::max(std::round(std::abs(lines)), 1.0), lines));
  switch (wheel_use(screen.modes())) {
    case WheelUse::scroll:
      scroll(app, screen, -whole);  // the wheel towards the end of the page shows newer lines
      return true;
    case WheelUse::arrow_keys:
      send_arrows(*shell, whole < 0, static_cast<int>(std::abs(whole)));
      return true;
    case WheelUse::nothing:
      break;
  }
  return true;
}

bool terminal_view_key(const View& app, const varn_ui::input::KeyEvent& key) {
  ssh::SshSession* shell = connected_shell(app);
  if (shell == nullptr || !key.pressed || !key.modifiers.shift || key.modifiers.control || key.modifiers.alt) {
    return false;
  }
  const vt::TerminalScreen& screen = shell->terminal();
  const std::ptrdiff_t everything = static_cast<std::ptrdiff_t>(max_scroll_offset(screen));
  switch (key.key) {
    case NamedKey::PageUp:
      scroll(app, screen, page_lines(screen));
      return true;
    case NamedKey::PageDown:
      scroll(app, screen, -page_lines(screen));
      return true;
    case NamedKey::Home:
      scroll(app, screen, everything);
      return true;
    case NamedKey::End:
      scroll(app, screen, -everything);
      return true;
    default:
      return false;
  }
}

void typed_to_remote(const View& app) {
  ScrollView& view = view_state(app).scroll;
  if (view.offset != 0) {
    view.to_bottom();
    app.request_redraw();
  }
}

}  // namespace remote::app::pages::session::terminal
