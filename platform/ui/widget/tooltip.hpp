#pragma once
// Hover tooltips: a tip is shown after the pointer has rested on the same target for the
// delay, hidden when the pointer leaves it, and stays hidden after a dismiss until the pointer
// reaches another target. Every call reports whether the visible state changed.
#include <chrono>
#include <optional>
#include <string>

#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::widget::tooltip {

using Clock = std::chrono::steady_clock;

struct Tip {
  std::string text;
  scene::Rect anchor;
  friend bool operator==(const Tip&, const Tip&) = default;
};

class TooltipHost {
 public:
  explicit TooltipHost(std::chrono::milliseconds delay = std::chrono::milliseconds(500)) : delay_(delay) {}

  bool on_pointer(std::optional<Tip> tip, Clock::time_point now);
  bool tick(Clock::time_point now);
  bool dismiss();

  // A tip is waiting for its delay to pass (the application keeps frames coming meanwhile).
  bool is_pending() const { return state_ == State::Pending; }
  const Tip* visible() const { return state_ == State::Visible ? &*tip_ : nullptr; }
  std::chrono::milliseconds delay() const { return delay_; }

 private:
  enum class State { Idle, Pending, Visible, Dismissed };
  std::chrono::milliseconds delay_;
  State state_ = State::Idle;
  std::optional<Tip> tip_;
  Clock::time_point since_{};
};

// Draws the tip below its anchor (above it when there is no room), kept inside `window`.
void draw_hover_tooltip(scene::Scene& scene, const text_render::TextRenderer& text,
                        const tokens::colors::Colors& colors, const Tip& tip, scene::Rect window);

}  // namespace varn_ui::widget::tooltip
