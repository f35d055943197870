/*
 * Turns pointer moves, presses and wheel turns into activated targets, scrolling, tooltips or
 * input for the remote side. Hit tests run against app.frame.hit_regions, and each handler stores
 * the new position in app.frame.pointer for hover looks. An open confirmation dialog keeps events
 * from the terminal and the remote; otherwise those two get the first offer, before the window's
 * own controls, focused input or page. The return value tells whether the event was used.
 */
#include "remote/app/pages/session/terminal/terminal_live.hpp"
#include "remote/app/pages/shell/pointer.hpp"

#include "platform/base/overloaded.hpp"
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/shell/shell_layout.hpp"
#include "remote/app/pages/shell/text_entry.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::scene::Point;

// Scroll distance for one wheel line, so 3 lines move 144. Deltas in the other unit are divided by
// the scale instead, so 120 at scale 2 moves 60.
constexpr double kWheelLine = 48.0;

std::optional<std::string> tip_for(Seen app, const UiTarget& target) {
  return std::visit(
      varn_base::Overloaded{
          [](const target::ShowList&) -> std::optional<std::string> { return "Connections"; },
          [](const target::NewConnection&) -> std::optional<std::string> { return "Add connection (Ctrl+N)"; },
          [&](const target::ToggleFavorite& toggle) -> std::optional<std::string> {
            const doc::ConnectionProfile* profile = app.find(toggle.id);
            // The connection may be gone while its region still stands in the last frame's list,
            // so an unknown id gives no tooltip.
            if (profile == nullptr) {
              return std::nullopt;
            }
            return profile->favorite ? "Remove from favourites" : "Add to favourites";
          },
          [](const target::Disconnect&) -> std::optional<std::string> {
            return "Disconnect (Ctrl+W; Ctrl+Alt+Shift+W while a device has the keyboard)";
          },
          [&](const target::ToggleNavigation&) -> std::optional<std::string> {
            return app.state.navigation.resolved_open() ? "Close navigation" : "Open navigation";
          },
          [](const auto&) -> std::optional<std::string> { return std::nullopt; },
      },
      target);
}

bool is_dialog_target(const UiTarget& target) {
  return std::holds_alternative<target::Confirm>(target) || std::holds_alternative<target::CancelConfirmation>(target);
}

// The rail's strip and the navigation button: presses there do not close the open navigation.
bool inside_navigation(Seen app, Point point) {
  // Only x is checked for the rail, so its strip counts at any height; the range is half open,
  // which leaves the right edge outside.
  const varn_ui::scene::Rect window = app.state.navigation.content_rect;
  const bool in_rail = window.x0 <= point.x && point.x < window.x0 + kRailWidth;
  return in_rail || (app.frame.shell.nav_button && app.frame.shell.nav_button->contains(point));
}

}  // namespace

std::optional<std::string> tooltip_text(Seen app, Point point) {
  const HitRegion* region = hit_test(app.frame.hit_regions, point);
  return region != nullptr ? tip_for(app, region->target) : std::nullopt;
}

bool handle_pointer_move(const View& app, const varn_ui::input::PointerMove& move, const varn_ui::input::Event& event,
                         varn_ui::app::EventContext& context) {
  // Must run before the pointer is overwritten, as it looks up the region under the old position.
  // Both results point into the same list, so comparing addresses tells whether the region
  // changed.
  const HitRegion* before = hit_test(app.frame.hit_regions, app.frame.pointer);
  const HitRegion* after = hit_test(app.frame.hit_regions, move.position);
  app.frame.pointer = move.position;
  if (before != after) {
    app.request_redraw();  // hover looks follow the region under the pointer
  }
  std::optional<varn_ui::widget::tooltip::Tip> tip;
  if (after != nullptr) {
    if (auto text = tip_for(app, after->target)) {
      tip = varn_ui::widget::tooltip::Tip{std::move(*text), after->rect};
    }
  }
  // An empty tip is passed on too, so the host also hears of moves onto places without a tooltip.
  if (app.frame.tooltip.on_pointer(std::move(tip), app.frame.last_frame)) {
    app.request_redraw();
  }
  // Behind an open dialog the terminal and the remote get no moves, but the focused input is still
  // offered them.
  if (!app.state.pending_confirmation && (session::terminal::terminal_pointer(app, event, &context.clipboard) ||
                                          session::pointer_to_remote(app, event))) {
    return true;
  }
  return offer_to_focused_input(app, event, context.text, context.clipboard);
}

bool handle_pointer_press(const View& app, const varn_ui::input::PointerPress& press,
                          const varn_ui::input::Event& event, varn_ui::app::EventContext& context) {
  app.frame.pointer = press.position;
  const HitRegion* region = hit_test(app.frame.hit_regions, press.position);
  // The dialog takes each press and release: only a primary press on one of its two buttons acts,
  // and the rest return true so nothing behind it responds.
  if (app.state.pending_confirmation) {
    if (press.pressed && press.button == varn_ui::input::PointerButton::Primary && region != nullptr &&
        is_dialog_target(region->target)) {
      app.activate(region->target);
    }
    return true;
  }
  if (session::terminal::terminal_pointer(app, event, &context.clipboard) || session::pointer_to_remote(app, event)) {
    return true;
  }
  // A release goes only to the focused input; the controls below act on the press.
  if (!press.pressed) {
    return offer_to_focused_input(app, event, context.text, context.clipboard);
  }
  if (press.button != varn_ui::input::PointerButton::Primary) {
    return false;
  }
  // A press outside the narrow layout's open navigation closes it and stops there, so the control
  // under the pointer is not activated by the same press.
  if (app.state.navigation.narrow && app.state.navigation.resolved_open() && !inside_navigation(app, press.position)) {
    app.activate(target::CloseNavigation{});
    return true;
  }
  if (region == nullptr) {
    app.activate(target::Blur{});
    return true;
  }
  // Copied because region points into the frame's list, and activate runs before the target's last
  // use.
  const UiTarget target = region->target;
  if (app.state.row_focus) {
    // The keyboard's place among the row buttons ends with a press (no text field is focused then).
    app.activate(target::Blur{});
  }
  app.activate(target);
  if (const auto* focus = std::get_if<target::Focus>(&target)) {
    // The press also places the caret.
    (void)app.frame.text_inputs[focus->field].handle_event(event, context.text, context.clipboard);
  }
  return true;
}

bool handle_wheel(const View& app, const varn_ui::input::Wheel& wheel, const varn_ui::input::Event& event,
                  double scale) {
  app.frame.pointer = wheel.position;
  if (app.state.pending_confirmation) {
    return false;
  }
  if (session::terminal::terminal_pointer(app, event, nullptr) || session::pointer_to_remote(app, event)) {
    return true;
  }
  // The toolkit's dy is positive towards the end of the page.
  const double delta = wheel.unit == varn_ui::input::WheelUnit::Lines ? wheel.dy * kWheelLine : wheel.dy / scale;
  if (std::holds_alternative<page::Form>(app.state.page)) {
    return form::scroll_by(app, delta);
  }
  // Pages other than the form and the list leave the wheel unused.
  if (!std::holds_alternative<page::List>(app.state.page)) {
    return false;
  }
  return list::scroll_by(app, delta);
}

}  // namespace remote::app::pages::shell
