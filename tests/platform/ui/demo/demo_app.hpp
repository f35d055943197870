#pragma once
// A small application that uses every widget of the window platform: a sliding rail, two text
// inputs, a toggle group, buttons of all four styles, tooltips, cards, pills, the terminal
// palette and an RGBA picture; and the launcher's outside callers: published actions
// (demo_actions.hpp), a note kept in the shared document, and the keys F5 to F7, which put
// requests into the outside callers' queues as a control socket would. Tests drive it through
// the same callbacks the launcher uses.
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app/app.hpp"
#include "platform/ui/widget/button.hpp"
#include "platform/ui/widget/text_input.hpp"
#include "platform/ui/widget/toggle_group.hpp"
#include "platform/ui/widget/tooltip.hpp"

namespace varn_ui::demo {

using Clock = std::chrono::steady_clock;

enum class TargetKind { ToggleRail, Field, Segment, Button };

struct Target {
  TargetKind kind = TargetKind::ToggleRail;
  int index = 0;
  friend bool operator==(const Target&, const Target&) = default;
};

struct HitRegion {
  Target target;
  scene::Rect rect;
};

inline constexpr std::array<const char*, 4> button_labels{"Save", "Cancel", "Delete", "Erase"};
inline constexpr std::array<const char*, 3> segment_labels{"SSH", "VNC", "Varn"};
inline constexpr std::array<const char*, 2> field_names{"name", "host"};

class DemoApp final : public app::App {
 public:
  using Reporter = std::function<void(const std::string&)>;
  explicit DemoApp(Reporter reporter = {}, std::function<Clock::time_point()> now = Clock::now);
  ~DemoApp() override;
  DemoApp(const DemoApp&) = delete;
  DemoApp& operator=(const DemoApp&) = delete;

  std::string type_name() const override { return "varn_ui::demo::DemoApp"; }
  std::string short_name() const override { return "Widget demo"; }

  bool needs_redraw() const override { return needs_redraw_; }
  void clear_redraw() override { needs_redraw_ = false; }
  bool is_animating() const override;
  void set_animations_enabled(bool enabled) override;
  bool wants_quit() const override { return quit_; }

  void layout(scene::Rect content, const app::WindowMetrics& metrics) override;
  void paint(scene::Scene& scene, const text_render::TextRenderer& text, const tokens::colors::Colors& colors,
             const app::Theme& theme) override;
  bool event(const input::Event& event, app::EventContext& context) override;
  a11y::AccessNode accessibility_tree() const override;
  bool control(std::string_view id, const widget::Invocation& invocation) override;

  std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document& document) override;
  std::vector<std::string> operation_types() const override;
  app::RunResult run_operation(app::RequestedKind kind, std::string_view type, std::string_view payload) override;
  app::StartResult start_operation(const app::Ticket& ticket, app::RequestedKind kind, std::string_view type,
                                   std::string_view payload) override;
  app::PollResult poll_operation(const app::Ticket& ticket, bool cancel) override;
  void on_document_changed(varn_doc::Document& document) override;
  void attach_outside_callers(app::OutsideCallers callers) override;

  // State the tests read.
  const widget::text_input::TextInput& field(int index) const { return fields_[index]; }
  std::optional<std::size_t> selected_segment() const { return toggle_.selected; }
  const std::string& last_action() const { return last_action_; }
  const std::vector<HitRegion>& hit_regions() const { return hit_regions_; }
  std::optional<scene::Rect> region_of(Target target) const;
  std::optional<int> focused_field() const { return focused_; }
  double rail_position() const { return rail_position_; }
  bool rail_open() const { return rail_open_; }
  const widget::tooltip::TooltipHost& tooltip() const { return tooltip_; }
  const scene::ImageData& picture() const { return picture_; }
  const std::string& note() const { return note_; }
  // The tickets of every started count, and every poll with its cancel flag, in order.
  const std::vector<app::Ticket>& starts() const { return starts_; }
  const std::vector<std::pair<app::Ticket, bool>>& polls() const { return polls_; }

 private:
  void activate(Target target);
  void focus(int index);
  void blur();
  void report(const std::string& line) const;
  bool submit_outside_request(input::NamedKey key);
  std::optional<Target> target_at(scene::Point point) const;
  std::optional<widget::tooltip::Tip> tip_at(scene::Point point) const;

  Reporter reporter_;
  std::function<Clock::time_point()> now_;
  std::array<widget::text_input::TextInput, 2> fields_;
  widget::toggle_group::ToggleGroup toggle_;
  widget::tooltip::TooltipHost tooltip_;
  std::vector<HitRegion> hit_regions_;
  scene::Rect content_;
  scene::Point pointer_{-1.0, -1.0};
  std::optional<int> focused_;
  std::string last_action_ = "Nothing yet";
  bool rail_open_ = true;
  double rail_position_ = 1.0;
  bool animations_ = true;
  bool needs_redraw_ = true;
  bool quit_ = false;
  Clock::time_point last_frame_;
  scene::ImageData picture_;
  std::string note_;
  std::optional<app::Ticket> counting_;  // the started count-to-three operation
  int count_ = 0;
  std::vector<app::Ticket> starts_;
  std::vector<std::pair<app::Ticket, bool>> polls_;
  std::optional<app::OutsideCallers> callers_;
  const text_render::TextRenderer* text_ = nullptr;  // the renderer of the last paint
};

}  // namespace varn_ui::demo
