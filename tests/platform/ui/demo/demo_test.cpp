// The widget demo driven through the toolkit callbacks: scene geometry, editing, tooltips,
// the rail animation and semantic controls.
#include <gtest/gtest.h>

#include "platform/ui/launch/frame_painter.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "tests/platform/ui/demo/demo_app.hpp"
#include "tests/platform/ui/widget/key_events.hpp"

namespace varn_ui::demo {
namespace {

using namespace varn_ui::testing;
using scene::Rect;

class DemoTest : public ::testing::Test {
 protected:
  DemoTest() : app([this](const std::string& line) { reports.push_back(line); }, [this] { return now; }) {}

  scene::Scene frame() {
    scene::Scene scene = launch::paint_scene(app, text, colors, {1280, 800, 1.0, false});
    app.clear_redraw();
    return scene;
  }
  bool send(const input::Event& event) {
    app::EventContext context{1.0, text, clipboard};
    return app.event(event, context);
  }
  void click(scene::Point at) {
    send(press(at.x, at.y));
    send(release(at.x, at.y));
  }
  scene::Point centre_of(Target target) {
    const auto rect = app.region_of(target);
    EXPECT_TRUE(rect);
    return rect ? rect->center() : scene::Point{};
  }

  Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
  std::vector<std::string> reports;
  const text_render::TextRenderer text;
  const tokens::colors::Colors colors = tokens::colors::Colors::dark();
  widget::MemoryClipboard clipboard;
  DemoApp app;
};

TEST_F(DemoTest, FirstFramePlacesEveryWidget) {
  EXPECT_TRUE(app.needs_redraw());
  const scene::Scene scene = frame();
  EXPECT_FALSE(app.needs_redraw());
  const scene::TextRun* title = scene.find_text("Widget demo");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->origin, (scene::Point{88, 24}));
  EXPECT_EQ(title->size, 22);
  EXPECT_EQ(title->weight, 3);
  EXPECT_EQ(app.region_of({TargetKind::Field, 0}), (Rect{88, 72, 448, 112}));
  EXPECT_EQ(app.region_of({TargetKind::Field, 1}), (Rect{88, 128, 448, 168}));
  EXPECT_EQ(app.region_of({TargetKind::Segment, 0}), (Rect{88, 184, 208, 224}));
  EXPECT_EQ(app.region_of({TargetKind::Segment, 2}), (Rect{328, 184, 448, 224}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(app.region_of({TargetKind::Button, i}), Rect::from_size(88 + 92.0 * i, 240, 84, 40));
    ASSERT_NE(scene.find_text(button_labels[i]), nullptr) << button_labels[i];
  }
  EXPECT_EQ(app.region_of({TargetKind::ToggleRail, 0}), (Rect{12, 12, 52, 52}));
  const scene::TextRun* placeholder = scene.find_text("Machine name");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->origin.x, 100.0);  // 12 in from the card
  EXPECT_EQ(placeholder->color, colors.muted);
  bool picture_drawn = false;
  for (const auto& command : scene.commands()) {
    if (const auto* image = std::get_if<scene::DrawImage>(&command)) {
      picture_drawn = image->dest == Rect::from_size(868, 72, 128, 128) && image->image.id == 1;
    }
  }
  EXPECT_TRUE(picture_drawn);
}

TEST_F(DemoTest, ClickTypeAndPasteEditTheFocusedField) {
  frame();
  click(centre_of({TargetKind::Field, 0}));
  EXPECT_EQ(app.focused_field(), 0);
  for (const char* piece : {"B", "ü", "ild"}) {
    send(typed(piece));
  }
  send(key(input::NamedKey::Backspace));
  EXPECT_EQ(app.field(0).text(), "Büil");
  clipboard.set_text("d Box");
  send(shortcut("v"));
  EXPECT_EQ(app.field(0).text(), "Büild Box");
  EXPECT_EQ(reports.back(), "demo text name: Büild Box");

  // Tab moves focus to the next field; a click on nothing blurs.
  send(key(input::NamedKey::Tab));
  EXPECT_EQ(app.focused_field(), 1);
  EXPECT_FALSE(app.field(0).focused());
  click({1200, 700});
  EXPECT_EQ(app.focused_field(), std::nullopt);
  send(typed("x"));
  EXPECT_EQ(app.field(1).text(), "");
}

TEST_F(DemoTest, ClickPlacesTheCaretInsideTheText) {
  frame();
  click(centre_of({TargetKind::Field, 1}));
  for (const char* piece : {"10.0.0.20"}) {
    send(typed(piece));
  }
  frame();
  const Rect area = app.field(1).rect();
  const double after_five = text.x_of_index("10.0.0.20", 14, 5);
  click({area.x0 + after_five + 0.2, area.center().y});
  EXPECT_EQ(app.field(1).caret(), 5u);
  send(typed("9"));
  EXPECT_EQ(app.field(1).text(), "10.0.90.20");
}

TEST_F(DemoTest, ButtonsAndSegmentsActivateThroughHitRegions) {
  frame();
  click(centre_of({TargetKind::Button, 3}));
  EXPECT_EQ(app.last_action(), "Clicked Erase");
  click(centre_of({TargetKind::Segment, 2}));
  EXPECT_EQ(app.selected_segment(), 2u);
  const scene::Scene scene = frame();
  ASSERT_NE(scene.find_text("Last action: Kind Varn"), nullptr);
  EXPECT_EQ(reports, (std::vector<std::string>{"demo Clicked Erase", "demo Kind Varn"}));
  // Only the primary button activates.
  input::PointerPress secondary;
  secondary.position = centre_of({TargetKind::Button, 0});
  secondary.button = input::PointerButton::Secondary;
  send(secondary);
  EXPECT_EQ(app.last_action(), "Kind Varn");
}

TEST_F(DemoTest, TooltipAppearsAfterTheDelayAndKeepsFramesComing) {
  frame();
  send(move_to(centre_of({TargetKind::Button, 0}).x, 260));
  EXPECT_TRUE(app.is_animating());
  now += std::chrono::milliseconds(499);
  EXPECT_EQ(frame().find_text("Save (demo)"), nullptr);
  now += std::chrono::milliseconds(1);
  const scene::Scene scene = frame();
  const scene::TextRun* tip = scene.find_text("Save (demo)");
  ASSERT_NE(tip, nullptr);
  EXPECT_GT(tip->origin.y, 280.0);  // below the button
  EXPECT_FALSE(app.is_animating());
  send(press(1200, 700));  // any other event dismisses it
  EXPECT_EQ(frame().find_text("Save (demo)"), nullptr);
}

TEST_F(DemoTest, RailSlidesClosedAndTheContentFollows) {
  frame();
  click(centre_of({TargetKind::ToggleRail, 0}));
  EXPECT_TRUE(app.is_animating());
  double previous_left = 88.0;
  for (int step = 0; step < 100 && app.is_animating(); ++step) {
    now += std::chrono::milliseconds(16);
    const scene::Scene scene = frame();
    const double left = scene.find_text("Widget demo")->origin.x;
    EXPECT_LE(left, previous_left);
    previous_left = left;
  }
  EXPECT_FALSE(app.is_animating());
  EXPECT_EQ(app.rail_position(), 0.0);
  EXPECT_EQ(frame().find_text("Widget demo")->origin.x, 24.0);

  // With animations off the rail jumps.
  app.set_animations_enabled(false);
  click(centre_of({TargetKind::ToggleRail, 0}));
  EXPECT_FALSE(app.is_animating());
  EXPECT_EQ(frame().find_text("Widget demo")->origin.x, 88.0);
}

TEST_F(DemoTest, SemanticControlsReachTheSameTargets) {
  frame();
  const a11y::AccessNode tree = app.accessibility_tree();
  const widget::SemanticBindings bindings = widget::semantic_action_bindings(
      tree, [this](std::string_view id, const widget::Invocation& invocation) {
        return app.control(id, invocation);
      });
  EXPECT_TRUE(bindings.invoke("demo.kind:VNC", widget::Activate{}));
  EXPECT_EQ(app.selected_segment(), 1u);
  EXPECT_TRUE(bindings.invoke("demo.field:host", widget::SetValue{"10.0.0.31"}));
  EXPECT_EQ(app.field(1).text(), "10.0.0.31");
  EXPECT_EQ(app.focused_field(), 1);
  EXPECT_TRUE(bindings.invoke_key(a11y::node_key("demo.button:Delete"), widget::Activate{}));
  EXPECT_EQ(app.last_action(), "Clicked Delete");
  EXPECT_FALSE(bindings.invoke("demo.status", widget::Activate{}));
  EXPECT_FALSE(bindings.invoke("demo.kind:RDP", widget::Activate{}));

  const a11y::AccessNode after = app.accessibility_tree();
  const a11y::AccessNode* host = after.find("demo.field:host");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->value, "10.0.0.31");
  EXPECT_EQ(host->states.focused, true);
  EXPECT_EQ(host->bounds, app.region_of({TargetKind::Field, 1}));
  EXPECT_EQ(after.find("demo.kind:VNC")->states.checked, true);
  EXPECT_EQ(after.find("demo.status")->name, "Clicked Delete");
}

TEST_F(DemoTest, ControlQuitsTheDemo) {
  EXPECT_FALSE(app.wants_quit());
  send(shortcut("q"));
  EXPECT_TRUE(app.wants_quit());
}

}  // namespace
}  // namespace varn_ui::demo
