/*
 * Runs a small state machine for hover tips and paints the visible one. The caller supplies the
 * time: on_pointer starts the wait, and only a later tick can make the tip visible.
 */
#include "platform/ui/widget/tooltip.hpp"

#include <algorithm>

namespace varn_ui::widget::tooltip {

bool TooltipHost::on_pointer(std::optional<Tip> tip, Clock::time_point now) {
  // Equality covers the anchor as well as the text, so a target that moves restarts the wait.
  if (tip == tip_) {
    return false;  // still on the same target: keep the timer, the visibility or the dismissal
  }
  const bool was_visible = state_ == State::Visible;
  tip_ = std::move(tip);
  state_ = tip_ ? State::Pending : State::Idle;
  since_ = now;
  return was_visible;
}

bool TooltipHost::tick(Clock::time_point now) {
  if (state_ == State::Pending && now - since_ >= delay_) {
    state_ = State::Visible;
    return true;
  }
  return false;
}

bool TooltipHost::dismiss() {
  const bool was_visible = state_ == State::Visible;
  if (state_ == State::Pending || state_ == State::Visible) {
    // tip_ is kept, so on_pointer still sees the same target and does not start the wait again.
    state_ = State::Dismissed;
  }
  return was_visible;
}

void draw_hover_tooltip(scene::Scene& scene, const text_render::TextRenderer& text,
                        const tokens::colors::Colors& colors, const Tip& tip, scene::Rect window) {
  constexpr double size = 12.0;
  constexpr double pad_x = 8.0;
  constexpr double pad_y = 5.0;
  constexpr double gap = 6.0;
  const scene::Size label = text.measure(tip.text, size);
  const double width = label.width + 2.0 * pad_x;
  const double height = label.height + 2.0 * pad_y;
  double x = tip.anchor.x0 + (tip.anchor.width() - width) / 2.0;
  // If the tip is wider than the window, the upper bound falls back to the lower one: window 0 to
  // 100 and width 120 give x = 4.
  x = std::clamp(x, window.x0 + 4.0, std::max(window.x1 - width - 4.0, window.x0 + 4.0));
  double y = tip.anchor.y1 + gap;
  if (y + height > window.y1 - 4.0) {
    y = tip.anchor.y0 - gap - height;
  }
  const scene::Rect box = scene::Rect::from_size(x, y, width, height);
  scene.fill_rounded_rect(box, 6.0, tokens::colors::Colors::lift(colors.panel, 0.1));
  scene.stroke_rounded_rect(box, 6.0, 1.0, tokens::colors::Colors::lift(colors.panel, 0.22));
  text.draw_text(scene, tip.text, {x + pad_x, y + pad_y}, size, colors.text);
}

}  // namespace varn_ui::widget::tooltip
