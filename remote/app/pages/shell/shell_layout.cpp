/*
 * Turns the navigation state, the current page and the notice into the rectangles of one frame,
 * writing nothing back. The page's left edge is settled first, because the notice is placed inside
 * the page area; the button, scrim and rail follow.
 */
#include "remote/app/pages/shell/shell_layout.hpp"

#include <algorithm>

#include "platform/ui/widget/nav_split.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::scene::FontWeight;
using varn_ui::widget::nav_split::FlapState;

// The fullscreen flag counts while the session page is shown, so a flag left set does not take the
// rail away from the list or form.
bool is_fullscreen_session(Seen app) {
  return std::holds_alternative<page::Session>(app.state.page) && app.state.session_display.fullscreen;
}

// The card grows upwards from 16 above the bottom with the wrapped message; the close button
// keeps its corner, so the message wraps short of it.
std::optional<ShellLayout::Notice> lay_out_notice(Seen app, Rect area, const varn_ui::text_render::TextRenderer& text) {
  if (!app.state.notice) {
    return std::nullopt;
  }
  // A page 1000 wide gives a card of 520, one 400 wide a card of 368, with 16 free on both sides.
  const double width = std::min(area.width() - 32.0, 520.0);
  const double right = area.x1 - 16.0;
  const double left = right - width;
  ShellLayout::Notice notice;
  // A 520 card leaves 464 for the message: 12 on the left, then 8, the 28 button and 8 on the
  // right. The floor of 40 keeps the wrap width positive in a very narrow window.
  notice.message_wrap = std::max(width - 12.0 - 8.0 - notice_size::close - 8.0, 40.0);
  const double message_height =
      text.measure_wrapped(*app.state.notice, notice_size::message, FontWeight::Regular, notice.message_wrap).height;
  // A message 15 high gives exactly the minimum of 54; one 30 high gives 69.
  const double height = std::max(27.0 + message_height + 12.0, 54.0);
  notice.card = Rect{left, area.y1 - 16.0 - height, right, area.y1 - 16.0};
  notice.message_at = {left + 12.0, notice.card.y0 + 27.0};
  notice.close = Rect::from_size(right - 8.0 - notice_size::close, notice.card.y0 + 8.0, notice_size::close,
                                 notice_size::close);
  return notice;
}

}  // namespace

double content_left(const NavigationState& navigation, double reveal, bool fullscreen_session) {
  const double x0 = navigation.content_rect.x0;
  if (fullscreen_session) {
    return x0;
  }
  // The narrow layout reserves the 64 strip whatever the reveal, so opening the rail does not move
  // the page. In the wide layout a reveal of 0.5 moves it by 32.
  return navigation.narrow ? x0 + kRailWidth : x0 + reveal * kRailWidth;
}

ShellLayout lay_out_shell(Seen app, const varn_ui::text_render::TextRenderer& text) {
  const NavigationState& nav = app.state.navigation;
  const bool fullscreen = is_fullscreen_session(app);
  ShellLayout l;
  l.window = nav.content_rect;
  l.reveal = FlapState::reveal(nav.position);
  l.area = l.window;
  l.area.x0 = content_left(nav, l.reveal, fullscreen);
  l.notice = lay_out_notice(app, l.area, text);
  l.chrome = !app.state.pending_confirmation.has_value();
  // A fullscreen session stops here with its notice and chrome flag set, but without button, scrim
  // or rail.
  if (fullscreen) {
    return l;
  }
  if (nav.narrow) {
    l.nav_button = Rect::from_size(l.window.x0 + 12.0, l.window.y0 + 12.0, 40.0, 40.0);
    if (l.reveal > 0.001 && l.chrome) {
      l.scrim_opacity = 0.26 * l.reveal;
    }
  }
  if (l.reveal > 0.001) {
    // A slide of 1 puts the rail at the window's edge; 0.25 puts it 48 to the left of it, partly
    // outside. The items are placed from `left` and so travel with it.
    const double left = l.window.x0 - (1.0 - FlapState::slide(nav.position)) * kRailWidth;
    l.rail = Rect{left, l.window.y0, left + kRailWidth, l.window.y1};
    const bool on_list = std::holds_alternative<page::List>(app.state.page);
    l.items = {RailItem{"≡", "Connections", target::ShowList{}, {}, on_list},
               RailItem{"+", "Add connection", target::NewConnection{}, {}, false}};
    for (std::size_t i = 0; i < l.items.size(); ++i) {
      const double top = l.window.y0 + 72.0 + 56.0 * static_cast<double>(i);
      l.items[i].rect = Rect{left + 12.0, top, left + kRailWidth - 12.0, top + 40.0};
    }
  }
  return l;
}

}  // namespace remote::app::pages::shell
