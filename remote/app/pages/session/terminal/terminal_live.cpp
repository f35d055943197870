/*
 * Joins painting, pointer, keys, output and pasting for the live terminal around one
 * TerminalViewState, reached through view_state. paint_live_terminal draws the screen and leaves
 * behind the grid and chip rectangles that the pointer code tests against. terminal_pointer offers
 * an event to the remote first, then to the chip, the selection, the paste button and the wheel.
 * follow_terminal_output moves the scroll offset and the selection along as output arrives. Pasted
 * text waits in a queue that continue_paste empties over as many turns as it takes.
 */
#include "remote/app/pages/session/terminal/terminal_live.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "remote/app/pages/session/connected_transport.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/session/terminal/mouse_report.hpp"
#include "remote/app/pages/session/terminal/selection.hpp"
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

// The shell of the session the page shows, when input may reach it.
ssh::SshSession* connected_shell(const View& app) {
  const auto* page = std::get_if<page::Session>(&app.state.page);
  // The page may show a connection other than the active one; input must not reach a shell the
  // user is not looking at.
  if (page == nullptr || app.state.sessions.active_connection() != page->connection) {
    return nullptr;
  }
  return connected_transport<ssh::SshSession>(app);
}

// Names the active session to belong_to before handing the state out, with 0 standing for no
// active session.
TerminalViewState& view_state(const View& app) {
  TerminalViewState& state = app.frame.session_page.terminal;
  state.belong_to(app.state.sessions.active ? app.state.sessions.active->value : 0);
  return state;
}

// Positive lines go further back, negative ones towards the bottom. A move that the limits swallow
// changes no offset and asks for no redraw.
void scroll(const View& app, const vt::TerminalScreen& screen, std::ptrdiff_t lines) {
  ScrollView& view = view_state(app).scroll;
  const std::size_t before = view.offset;
  view.scroll_by(lines, max_scroll_offset(screen));
  if (view.offset != before) {
    app.request_redraw();
  }
}

// One line of the old page stays visible: 24 rows move by 23. A one-row screen still moves by 1.
std::ptrdiff_t page_lines(const vt::TerminalScreen& screen) {
  return std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(screen.row_count()) - 1, 1);
}

void send_arrows(ssh::SshSession& shell, bool up, int count) {
  vt::KeyEvent arrow;
  arrow.key = up ? vt::Key::arrow_up : vt::Key::arrow_down;
  const vt::KeyboardModes modes = vt::keyboard_modes(shell.terminal().modes());
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    // The presses are gathered into one message, so a turn of several lines takes one send_input
    // call, not one per line.
    bytes += vt::bytes_for_key(arrow, modes);
  }
  if (!bytes.empty()) {
    (void)shell.send_input(std::move(bytes));  // a full queue drops the turn, as it drops keys
  }
}

constexpr auto kMultiClick = std::chrono::milliseconds(400);

// Painting and hit testing both take their cell size from here, so a point maps to the cell drawn
// under it at the current text size.
TerminalMetrics metrics_of(const View& app) { return TerminalMetrics{app.state.session_display.terminal_text_size}; }

// The screen cell (row, column) under `point`, clamped to the painted grid.
std::pair<std::size_t, std::size_t> clamped_cell(const View& app, const Rect& grid, const vt::TerminalScreen& screen,
                                                 Point point) {
  const TerminalMetrics metrics = metrics_of(app);
  const auto clamp_index = [](double value, std::size_t count) {
    // The clamp comes before the cast because converting a negative double to an unsigned type is
    // undefined. The screen must have at least one row and one column, or count - 1 would wrap.
    return static_cast<std::size_t>(std::clamp(std::floor(value), 0.0, static_cast<double>(count - 1)));
  };
  return {clamp_index((point.y - grid.y0) / metrics.cell_height(), screen.row_count()),
          clamp_index((point.x - grid.x0) / metrics.cell_width(), screen.columns())};
}

// The cell under `point`, clamped to the grid, as a view line and column.
std::optional<CellPosition> cell_at(const View& app, const TerminalViewState& state, const vt::TerminalScreen& screen,
                                    Point point) {
  if (!state.grid) {
    return std::nullopt;
  }
  const auto [row, column] = clamped_cell(app, *state.grid, screen, point);
  // View lines count from the top of the screen, so with the view 5 lines back, row 2 is line -3,
  // in the scrollback.
  return CellPosition{static_cast<std::ptrdiff_t>(row) - static_cast<std::ptrdiff_t>(state.scroll.offset), column};
}

std::optional<SelectedRange> selected_range(const TerminalViewState& state, const vt::TerminalScreen& screen) {
  if (!state.selection) {
    return std::nullopt;
  }
  // Worked out afresh from anchor and head on each call, so word and line selections widen to what
  // the cells hold now.
  return state.selection->range(ViewLines(screen, state.scroll.offset));
}

std::string text_of(const TerminalViewState& state, const vt::TerminalScreen& screen) {
  const auto range = selected_range(state, screen);
  return range ? selected_text(ViewLines(screen, state.scroll.offset), *range) : std::string();
}

// Output moved lines into the scrollback: the selection moves with its lines; output that
// changed what it covers ends it.
void follow_selection(TerminalViewState& state, const vt::TerminalScreen& screen, std::size_t scrolled_off,
                      bool changed) {
  if (!state.selection) {
    return;
  }
  // The shift has to come before any text is read: otherwise text_of would look at the old line
  // numbers, find other text there and end a selection whose lines had merely moved.
  state.selection->shift(-static_cast<std::ptrdiff_t>(scrolled_off));
  if (!changed) {
    return;
  }
  // A drag in progress survives changed output; its stored text is refreshed so that later
  // comparisons start from what is covered now.
  if (state.dragging) {
    state.selection_text = text_of(state, screen);
  } else if (text_of(state, screen) != state.selection_text) {
    state.selection.reset();
    state.selection_text.clear();
  }
}

// The grid cell under a point, on the screen (mouse reports never name scrollback lines).
std::optional<std::pair<std::size_t, std::size_t>> screen_cell(const View& app, const TerminalViewState& state,
                                                               const vt::TerminalScreen& screen, Point point) {
  // Unlike cell_at, a point outside the grid gives no cell here instead of the nearest one, and
  // the row is not adjusted for scrolling.
  if (!state.grid || !state.grid->contains(point)) {
    return std::nullopt;
  }
  return clamped_cell(app, *state.grid, screen, point);
}

std::optional<MouseButton> mouse_button(varn_ui::input::PointerButton button) {
  switch (button) {
    case varn_ui::input::PointerButton::Primary:
      return MouseButton::left;
    case varn_ui::input::PointerButton::Middle:
      return MouseButton::middle;
    case varn_ui::input::PointerButton::Secondary:
      return MouseButton::right;
    case varn_ui::input::PointerButton::Other:
      break;
  }
  return std::nullopt;
}

// With mouse reporting on, pointer events over the grid go to the remote instead of the view
// (Shift keeps presses for selecting). True when the event was the remote's.
bool report_pointer(const View& app, ssh::SshSession& shell, TerminalViewState& state,
                    const varn_ui::input::Event& event) {
  const vt::TerminalModes& modes = shell.terminal().modes();
  if (modes.mouse_tracking == vt::MouseTracking::off) {
    // Forgets the held button when the remote turns reporting off in mid-press, so its release is
    // handled by the view.
    state.reported_button.reset();
    return false;
  }
  const vt::TerminalScreen& screen = shell.terminal();
  const auto send = [&](const MouseEvent& mouse) {
    if (auto bytes = mouse_report(mouse, modes.mouse_tracking, modes.mouse_encoding)) {
      (void)shell.send_input(std::move(*bytes));  // a full queue drops it, as it drops keys
    }
  };
  if (const auto* press = std::get_if<varn_ui::input::PointerPress>(&event)) {
    const auto button = mouse_button(press->button);
    // The release of a reported press goes to the remote wherever the pointer is and even with
    // Shift down, so the remote does not see the button as still held.
    if (!press->pressed && state.reported_button && button == state.reported_button) {
      // A release outside the grid is reported at the last cell the remote was told of.
      const auto cell = screen_cell(app, state, screen, press->position).value_or(state.reported_cell.value_or(
          std::pair<std::size_t, std::size_t>{0, 0}));
      send(MouseEvent{MouseAction::release, *button, cell.second, cell.first, press->modifiers.shift,
                      press->modifiers.alt, press->modifiers.control});
      state.reported_button.reset();
      return true;
    }
    const auto cell = screen_cell(app, state, screen, press->position);
    // A press goes to the view if Shift is down, the button has no report code, the point is off
    // the grid or a selection drag is under way. Releases that matched no reported press end here
    // too.
    if (!press->pressed || press->modifiers.shift || !button || !cell || state.dragging) {
      return false;
    }
    send(MouseEvent{MouseAction::press, *button, cell->second, cell->first, false, press->modifiers.alt,
                    press->modifiers.control});
    // Remembering the button is what claims its later release and motion for the remote;
    // remembering the cell keeps movement inside it from being reported again.
    state.reported_button = button;
    state.reported_cell = cell;
    return true;
  }
  if (const auto* move = std::get_if<varn_ui::input::PointerMove>(&event)) {
    // A drag that began as a selection stays with the view until its release.
    if (state.dragging) {
      return false;
    }
    const auto cell = screen_cell(app, state, screen, move->position);
    if (!cell || cell == state.reported_cell) {
      // Nothing new to tell, but while a reported button is held the move is still consumed so
      // that the view does not act on it.
      return state.reported_button.has_value();
    }
    state.reported_cell = cell;
    // Sent for hovering as well; mouse_report drops it when the tracking mode does not cover it.
    // Without a held button the function then answers false, and the view may still use the move.
    send(MouseEvent{MouseAction::motion, state.reported_button.value_or(MouseButton::none), cell->second,
                    cell->first});
    return state.reported_button.has_value();
  }
  if (const auto* wheel = std::get_if<varn_ui::input::Wheel>(&event)) {
    const auto cell = screen_cell(app, state, screen, wheel->position);
    if (!cell || wheel->dy == 0) {
      // A turn with no vertical part is swallowed over the grid without a report.
      return cell.has_value();
    }
    send(MouseEvent{wheel->dy < 0 ? MouseAction::wheel_up : MouseAction::wheel_down, MouseButton::none, cell->second,
                    cell->first, wheel->modifiers.shift, wheel->modifiers.alt, wheel->modifiers.control});
    return true;
  }
  return false;
}

bool queue_paste(const View& app, ssh::SshSession& shell, std::string_view text) {
  if (text.empty()) {
    return false;
  }
  TerminalViewState& state = view_state(app);
  // The bracketed paste mode is read once, when the text is queued, so one paste keeps its form
  // even if the mode changes while it is being sent.
  state.paste.add(paste_bytes(text, shell.terminal().modes().bracketed_paste));
  state.scroll.to_bottom();
  // Offers the first messages at once; what the input queue refuses stays in state.paste for later
  // turns.
  continue_paste(app);
  app.request_redraw();
  return true;
}

}  // namespace

void paint_live_terminal(const View& app, const PaintContext& context, const Rect& live,
                         const vt::TerminalScreen& screen) {
  TerminalViewState& state = view_state(app);
  const TerminalMetrics metrics = metrics_of(app);
  TerminalViewing viewing{state.scroll.offset, {}, metrics};
  if (const auto range = selected_range(state, screen)) {
    // The closure holds its own copy of the range because viewing outlives the variable of this
    // if.
    viewing.selected = [range = *range](std::ptrdiff_t line, std::size_t column) { return range.contains(line, column); };
  }
  paint_terminal(context, live, screen, viewing);
  // Covers the screen's full rows and columns, so it can reach past the live area when the screen
  // has more cells than fit.
  state.grid = Rect{live.x0 + kGridInset, live.y0 + kGridInset,
                    live.x0 + kGridInset + metrics.cell_width() * static_cast<double>(screen.columns()),
                    live.y0 + kGridInset + metrics.cell_height() * static_cast<double>(screen.row_count())};
  if (const auto thumb = scroll_indicator(live, screen.row_count(), max_scroll_offset(screen), state.scroll.offset)) {
    context.scene.fill_rounded_rect(*thumb, 2, context.colors.text.with_opacity(0.55));
  }
  // Cleared on each paint, so a chip that is no longer drawn cannot catch a click.
  state.new_output_chip.reset();
  if (state.scroll.new_output) {
    const varn_ui::scene::Size label = context.text.measure(kNewOutputLabel, kChipTextSize);
    // 12 on each side of the label, matching the text's start at chip.x0 + 12.
    const double width = label.width + 24;
    const Rect chip{live.x1 - kChipMargin - width, live.y1 - kChipMargin - kChipHeight, live.x1 - kChipMargin,
                    live.y1 - kChipMargin};
    context.scene.fill_rounded_rect(chip, kChipHeight / 2, context.colors.accent);
    context.text.draw_text(context.scene, kNewOutputLabel, Point{chip.x0 + 12, chip.center().y - label.height / 2},
                           kChipTextSize, context.colors.text);
    state.new_output_chip = chip;
  }
}

bool terminal_pointer(const View& app, const varn_ui::input::Event& event, varn_ui::widget::Clipboard* clipboard) {
  ssh::SshSession* shell = connected_shell(app);
  const std::optional<Rect> live = app.frame.session_page.painted.surface;
  if (shell == nullptr || !live) {
    return false;
  }
  const vt::TerminalScreen& screen = shell->terminal();
  TerminalViewState& state = view_state(app);
  using varn_ui::input::PointerButton;
  // Asked before anything else, since a reported event must not also select, paste or scroll.
  if (report_pointer(app, *shell, state, event)) {
    return true;
  }
  if (const auto* move = std::get_if<varn_ui::input::PointerMove>(&event)) {
    if (!state.dragging || !state.selection) {
      return false;
    }
    // cell_at clamps, so dragging beyond an edge selects up to that edge. Movement within one cell
    // costs neither a text rebuild nor a redraw.
    if (const auto at = cell_at(app, state, screen, move->position); at && *at != state.selection->head) {
      state.selection->head = *at;
      state.selection_text = text_of(state, screen);
      app.request_redraw();
    }
    return true;
  }
  if (const auto* press = std::get_if<varn_ui::input::PointerPress>(&event)) {
    // Tested before the selection code because the chip lies over the live area, where a press
    // would otherwise start a drag.
    if (press->pressed && press->button == PointerButton::Primary && state.new_output_chip &&
        state.new_output_chip->contains(press->position)) {
      state.scroll.to_bottom();
      app.request_redraw();
      return true;
    }
    // Comes before the live area test, so a drag released outside the terminal still ends.
    if (press->button == PointerButton::Primary && !press->pressed && state.dragging) {
      state.dragging = false;
      state.selection_text = text_of(state, screen);
      // A plain click covers no text: the selection goes away and the primary text is left as it
      // was.
      if (state.selection_text.empty()) {
        state.selection.reset();
      } else if (clipboard != nullptr) {
        clipboard->set_primary_text(state.selection_text);
      }
      app.request_redraw();
      return true;
    }
    if (!live->contains(press->position) || !press->pressed) {
      return false;
    }
    if (press->button == PointerButton::Middle) {
      // The middle button pastes the primary text, not the clipboard that the keys use. The press
      // is consumed even when there is none.
      const auto text = clipboard != nullptr ? clipboard->primary_text() : std::nullopt;
      if (text) {
        queue_paste(app, *shell, *text);
      }
      return true;
    }
    if (press->button != PointerButton::Primary) {
      return false;
    }
    const auto at = cell_at(app, state, screen, press->position);
    if (!at) {
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    int count = 1;
    // Each click is timed against the one before it and must hit the same cell. The count runs 1,
    // 2, 3 and back to 1 (3 % 3 + 1), so a fourth quick click selects by character again.
    if (state.last_click && state.last_click->at == *at && now - state.last_click->when <= kMultiClick) {
      count = state.last_click->count % 3 + 1;
    }
    state.last_click = TerminalViewState::Click{*at, now, count};
    const SelectionUnit unit = count == 3 ? SelectionUnit::line
                               : count == 2 ? SelectionUnit::word
                                            : SelectionUnit::character;
    // Anchor and head start on the same cell: a word or line is selected at the press itself, a
    // character selection only once the pointer leaves the cell.
    state.selection = Selection{*at, *at, unit};
    state.selection_text = text_of(state, screen);
    state.dragging = true;
    app.request_redraw();
    return true;
  }
  const auto* wheel = std::get_if<varn_ui::input::Wheel>(&event);
  if (wheel == nullptr || !live->contains(wheel->position) || wheel->dy == 0) {
    return false;
  }
  // One notch up in line units, dy -1, gives -3 lines. In other units the distance is divided by
  // the cell height: -50 over a height of 20 is -2.5, which rounds to -3.
  const double lines = wheel->unit == varn_ui::input::WheelUnit::Lines ? wheel->dy * kWheelLines
                                                                       : wheel->dy / metrics_of(app).cell_height();
  // A small turn still moves a line.
  const auto whole = static_cast<std::ptrdiff_t>(std::copysign(std::max(std::round(std::abs(lines)), 1.0), lines));
  switch (wheel_use(screen.modes())) {
    case WheelUse::scroll:
      scroll(app, screen, -whole);  // the wheel towards the end of the page shows newer lines
      return true;
    case WheelUse::arrow_keys:
      // Negative dy is a turn up here as well, so it sends arrow up, once per line.
      send_arrows(*shell, whole < 0, static_cast<int>(std::abs(whole)));
      return true;
    case WheelUse::nothing:
      break;
  }
  return true;
}

bool terminal_view_key(const View& app, const varn_ui::input::KeyEvent& key, varn_ui::widget::Clipboard& clipboard) {
  ssh::SshSession* shell = connected_shell(app);
  // Key releases and Alt combinations are left to the caller.
  if (shell == nullptr || !key.pressed || key.modifiers.alt) {
    return false;
  }
  const vt::TerminalScreen& screen = shell->terminal();
  if (key.modifiers.control && !key.modifiers.shift) {
    // Zoom: Ctrl+= (or +) larger, Ctrl+- smaller, Ctrl+0 the usual size.
    static constexpr std::pair<std::string_view, int> kZoomKeys[] = {{"=", 1}, {"+", 1}, {"-", -1}, {"0", 0}};
    for (const auto& [character, step] : kZoomKeys) {
      if (key.character == character) {
        app.activate(target::ZoomTerminal{step});
        return true;
      }
    }
    // Other Ctrl keys without Shift are not consumed, which leaves Ctrl+C free for the shell;
    // copying takes Ctrl+Shift+C.
    return false;
  }
  if (!key.modifiers.shift) {
    return false;
  }
  if (key.modifiers.control) {
    // Lower-cased because Shift can deliver the capital. The cast to unsigned char is required, as
    // tolower is undefined for negative values other than EOF.
    const std::string letter = key.character.size() == 1 ? std::string(1, static_cast<char>(std::tolower(
                                                                             static_cast<unsigned char>(key.character[0]))))
                                                         : std::string();
    if (letter == "c") {
      // With nothing selected the clipboard keeps its content, yet the key still counts as
      // handled.
      if (std::string text = text_of(view_state(app), screen); !text.empty()) {
        clipboard.set_text(text);
      }
      return true;
    }
    if (letter == "v") {
      if (const auto text = clipboard.text()) {
        queue_paste(app, *shell, *text);
      }
      return true;
    }
    return false;
  }
  if (key.key == NamedKey::Insert) {
    if (const auto text = clipboard.text()) {
      queue_paste(app, *shell, *text);
    }
    return true;
  }
  // The offset cannot exceed this, so moving by it in either direction reaches that end from any
  // position.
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

void follow_terminal_output(const View& app) {
  ssh::SshSession* shell = connected_shell(app);
  if (shell == nullptr) {
    return;
  }
  const vt::TerminalScreen& screen = shell->terminal();
  TerminalViewState& state = view_state(app);
  // scrolled_off and changed must be taken before scroll.follow, which overwrites the seen values
  // they are measured against. A shrunken scrollback counts as 0 lines.
  const std::size_t scrolled_off =
      screen.scrollback_size() > state.scroll.seen_scrollback ? screen.scrollback_size() - state.scroll.seen_scrollback : 0;
  const bool changed = screen.change_count() != state.scroll.seen_change;
  state.scroll.follow(screen.scrollback_size(), screen.change_count(), max_scroll_offset(screen));
  // Runs after the scroll offset is updated, because the selection's text is read through that
  // offset.
  follow_selection(state, screen, scrolled_off, changed);
}

void continue_paste(const View& app) {
  TerminalViewState& state = view_state(app);
  if (!state.paste.pending()) {
    return;
  }
  ssh::SshSession* shell = connected_shell(app);
  if (shell == nullptr) {
    state.paste.clear();  // the shell went away: nothing to paste into
    return;
  }
  // A result without a value means the message was refused; pump then keeps it and offers the same
  // bytes again on the next turn.
  state.paste.pump([&](std::string bytes) { return shell->send_input(std::move(bytes)).has_value(); });
  if (state.paste.pending()) {
    app.request_redraw();  // keeps the loop turning until the rest is taken
  }
}

bool paste_text(const View& app, std::string_view text) {
  ssh::SshSession* shell = connected_shell(app);
  // False without a connected shell or with empty text; true means queued, not that all of it has
  // been sent.
  return shell != nullptr && queue_paste(app, *shell, text);
}

std::string selection_text(const View& app) {
  ssh::SshSession* shell = connected_shell(app);
  // Read from the screen at the time of the call, not from state.selection_text, which serves
  // follow_selection as the text to compare with.
  return shell != nullptr ? text_of(view_state(app), shell->terminal()) : std::string();
}

}  // namespace remote::app::pages::session::terminal
