/*
 * Paints the window's navigation, notice and tooltip from the rectangles in a ready ShellLayout.
 * Controls are drawn into c.scene and registered in app.frame under the same rectangle, while
 * app.frame.shell keeps the geometry of the button, the rail items and the toast. Hover looks
 * compare those rectangles with app.frame.pointer, and only when layout.chrome is set. Draw order
 * is stacking order, and paint_notice is a separate entry point that paint_chrome does not call.
 */
#include "remote/app/pages/shell/chrome_paint.hpp"

#include "platform/ui/chrome/shell.hpp"
#include "platform/ui/surface/surface.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {

using varn_ui::scene::FontWeight;

std::string navigation_button_label(const AppState& state) {
  return state.navigation.open == NavOpen::Open ? "Close navigation" : "Open navigation";
}

varn_ui::scene::Color rail_hover_fill(const varn_ui::tokens::colors::Colors& colors) {
  return colors.success.with_opacity(0.16);
}

namespace {

using varn_ui::a11y::Role;
using varn_ui::scene::Color;
using varn_ui::scene::Point;
using varn_ui::tokens::colors::Colors;

constexpr double kGlyphSize = 22.0;

// The measured width centres the glyph across the rect, while its vertical place is a fixed 6
// units below the top. In a rect from x 10 to 50, a glyph 12 wide starts at 30 - 6 = 24.
void draw_glyph(const PaintContext& c, std::string_view glyph, Rect rect, FontWeight weight, Color colour) {
  const double width = c.text.measure_weighted(glyph, kGlyphSize, weight).width;
  c.text.draw_text_weighted(c.scene, glyph, {rect.center().x - width / 2.0, rect.y0 + 6.0}, kGlyphSize, weight,
                            colour);
}

void paint_nav_button(const View& app, const PaintContext& c, const ShellLayout& layout, Rect button) {
  c.scene.fill_rounded_rect(button, varn_ui::scene::clamp_radius(button, 8.0), c.colors.panel);
  if (layout.chrome && button.contains(app.frame.pointer)) {
    varn_ui::surface::edge_outline(c.scene, button, 8.0, varn_ui::surface::edge_outline_color(c.colors));
  }
  if (app.state.navigation.resolved_open()) {
    draw_glyph(c, "‹", button, FontWeight::Bold, c.colors.text);
  } else {
    // Three bars, each 18 wide and 2 high, sit around the centre: for a centre at y 20 they span
    // 13 to 15, 19 to 21 and 25 to 27.
    const Point centre = button.center();
    for (const double dy : {-6.0, 0.0, 6.0}) {
      const Rect bar{centre.x - 9.0, centre.y + dy - 1.0, centre.x + 9.0, centre.y + dy + 1.0};
      c.scene.fill_rounded_rect(bar, 1.0, c.colors.text);
    }
  }
  register_control(app.frame, button, target::ToggleNavigation{}, Role::Button, navigation_button_label(app.state));
  // handle_pointer_press reads this back through inside_navigation, so a press on the button is
  // not taken as a press outside the open navigation.
  app.frame.shell.nav_button = button;
}

// The application mark: a small monitor in the accent colour.
void paint_mark(const PaintContext& c, double left, double top) {
  const Rect screen{left + 16.0, top + 18.0, left + 48.0, top + 44.0};
  c.scene.fill_rounded_rect(screen, 5.0, c.colors.accent);
  const double centre = screen.center().x;
  c.scene.fill_rect(Rect{centre - 6.0, screen.y1, centre + 6.0, screen.y1 + 5.0}, c.colors.accent);
}

// layout.rail is dereferenced unchecked, so call this only when it is set, as paint_chrome does.
void paint_rail(const View& app, const PaintContext& c, const ShellLayout& layout) {
  const Rect rail = *layout.rail;
  c.scene.fill_rect(rail, c.colors.panel);
  // Drawn after the panel fill and inside the rail's right edge, otherwise the fill would cover
  // it.
  c.scene.fill_rect(Rect{rail.x1 - 1.0, rail.y0, rail.x1, rail.y1}, varn_ui::chrome::shell::chrome_hairline(c.colors));
  paint_mark(c, rail.x0, rail.y0);
  for (std::size_t i = 0; i < layout.items.size(); ++i) {
    const RailItem& item = layout.items[i];
    if (item.active) {
      c.scene.fill_rounded_rect(item.rect, 8.0, c.colors.panel);
      varn_ui::surface::edge_outline(c.scene, item.rect, 8.0, varn_ui::surface::edge_outline_color(c.colors));
    }
    // A hovered item lifts its glyph to full text colour on a faint tint of the panel, so it
    // reads better than at rest rather than worse.
    const bool hovered = !item.active && layout.chrome && item.rect.contains(app.frame.pointer);
    if (hovered) {
      c.scene.fill_rounded_rect(item.rect, varn_ui::scene::clamp_radius(item.rect, 8.0), rail_hover_fill(c.colors));
    }
    draw_glyph(c, item.glyph, item.rect, FontWeight::Regular,
               item.active || hovered ? c.colors.text : c.colors.muted);
    register_control(app.frame, item.rect, item.target, Role::Button, std::string(item.label));
    app.frame.shell.rail_items[i] = item.rect;
  }
}

}  // namespace

void paint_notice(const View& app, const PaintContext& c, const ShellLayout& layout) {
  // Both optionals are dereferenced below, so if either is empty nothing is painted or registered.
  if (!layout.notice || !app.state.notice) {
    return;
  }
  const ShellLayout::Notice& notice = *layout.notice;
  const Rect toast = notice.card;
  const double radius = varn_ui::scene::clamp_radius(toast, 10.0);
  // Opaque first: nothing of the page may show through the message.
  c.scene.fill_rounded_rect(toast, radius, c.colors.panel);
  c.scene.fill_rounded_rect(toast, radius, c.colors.warning.with_opacity(0.18));
  c.scene.stroke_rounded_rect(toast, radius, 1.0, c.colors.warning);
  c.text.draw_text_weighted(c.scene, kNoticeTitle, {toast.x0 + 12.0, toast.y0 + 9.0}, notice_size::title,
                            FontWeight::Semibold, c.colors.text);
  c.text.draw_text_wrapped(c.scene, *app.state.notice, notice.message_at, notice_size::message, FontWeight::Regular,
                           c.colors.muted, notice.message_wrap);
  const bool hovered = layout.chrome && notice.close.contains(app.frame.pointer);
  if (hovered) {
    c.scene.fill_rounded_rect(notice.close, 6.0, c.colors.text.with_opacity(0.12));
  }
  // Measured so the cross is centred both ways in the close box: a 10 by 18 cross in a box centred
  // at (100, 50) starts at (95, 41).
  const auto cross = c.text.measure("×", 16.0);
  c.text.draw_text(c.scene, "×", {notice.close.center().x - cross.width / 2.0, notice.close.center().y - cross.height / 2.0},
                   16.0, hovered ? c.colors.text : c.colors.muted);
  register_control(app.frame, notice.close, target::DismissNotice{}, Role::Button, kDismissNoticeLabel);
  app.frame.shell.notice = toast;
}

void paint_chrome(const View& app, const PaintContext& c, const ShellLayout& layout) {
  // The scrim covers the whole window, so it must come before the rail and button or it would
  // darken them too.
  if (layout.scrim_opacity > 0.0) {
    c.scene.fill_rect(layout.window, Color{0.0, 0.0, 0.0, layout.scrim_opacity});
  }
  // The button goes over the open rail, so its "‹" (close) state is seen where it is pressed.
  if (layout.rail) {
    paint_rail(app, c, layout);
  }
  if (layout.nav_button) {
    paint_nav_button(app, c, layout, *layout.nav_button);
  }
  // Without chrome the scrim, rail and button are still painted and the controls registered; what
  // is lost is the tooltip here and the hover looks in the painters above.
  if (!layout.chrome) {
    return;
  }
  if (const auto* tip = app.frame.tooltip.visible()) {
    varn_ui::widget::tooltip::draw_hover_tooltip(c.scene, c.text, c.colors, *tip, layout.window);
  }
}

}  // namespace remote::app::pages::shell
