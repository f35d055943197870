// Buttons, toggle groups, the flap curves and semantic bindings.
#include <gtest/gtest.h>

#include "platform/ui/widget/button.hpp"
#include "platform/ui/widget/nav_split.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "platform/ui/widget/toggle_group.hpp"

namespace varn_ui::widget {
namespace {

// A width of 100 does not divide evenly by three, so neighbours must share their edge and the last
// segment must end at exactly 110. Otherwise rounding would leave gaps or overlaps in the track.
TEST(ToggleGroup, SegmentsSplitTheTrackExactlyAndHitTestHalfOpen) {
  toggle_group::ToggleGroup group;
  group.segments = {"SSH", "VNC", "Varn"};
  const scene::Rect track{10.0, 0.0, 110.0, 40.0};
  const auto rects = group.segment_rects(track);
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_DOUBLE_EQ(rects[0].x0, 10.0);
  EXPECT_DOUBLE_EQ(rects[1].x0, rects[0].x1);
  EXPECT_DOUBLE_EQ(rects[2].x0, rects[1].x1);
  EXPECT_EQ(rects[2].x1, 110.0);
  EXPECT_EQ(group.segment_at(track, {10.0, 0.0}), 0u);
  // A point on a shared edge belongs to the segment on its right, so no position matches two
  // segments.
  EXPECT_EQ(group.segment_at(track, {rects[1].x0, 20.0}), 1u);
  EXPECT_EQ(group.segment_at(track, {109.9, 39.9}), 2u);
  // The right edge, 110, and the bottom edge, 40, are already outside, while the left and top
  // edges tested above are inside.
  EXPECT_EQ(group.segment_at(track, {110.0, 20.0}), std::nullopt);
  EXPECT_EQ(group.segment_at(track, {50.0, 40.0}), std::nullopt);
  group.segments.clear();
  // A group without segments gives an empty list for the same track.
  EXPECT_TRUE(group.segment_rects(track).empty());
}

TEST(ToggleGroup, DrawsEveryLabelCentredWithTheSelectedOneEmphasised) {
  const text_render::TextRenderer text;
  const auto colors = tokens::colors::Colors::dark();
  toggle_group::ToggleGroup group;
  group.segments = {"SSH", "VNC", "Varn"};
  group.selected = 1;
  scene::Scene scene;
  const scene::Rect track{0.0, 0.0, 300.0, 40.0};
  group.draw(scene, text, colors, track);
  const auto rects = group.segment_rects(track);
  for (std::size_t i = 0; i < 3; ++i) {
    const scene::TextRun* run = scene.find_text(group.segments[i]);
    ASSERT_NE(run, nullptr);
    // The run's origin is its left edge, so adding half of the measured width gives the middle of
    // the label, which must match the middle of its segment.
    EXPECT_NEAR(run->origin.x + run->measured.width / 2.0, rects[i].center().x, 0.01);
    EXPECT_EQ(run->size, 13.0);
    // Selection shows in weight and colour only. The size checked above is the same for each
    // label, so selecting does not change it.
    EXPECT_EQ(run->weight, i == 1 ? scene::FontWeight::Semibold : scene::FontWeight::Regular);
    EXPECT_EQ(run->color, i == 1 ? colors.text : colors.muted);
  }
}

TEST(Button, StylesDifferAndTheLabelIsCentred) {
  const text_render::TextRenderer text;
  const auto colors = tokens::colors::Colors::dark();
  const scene::Rect rect{20.0, 10.0, 140.0, 50.0};
  std::vector<scene::Color> fills;
  // Each style draws into its own scene, and its background colour is kept for the comparison
  // after the loop.
  for (button::Style style : {button::Style::Primary, button::Style::Secondary, button::Style::DestructiveQuiet, button::Style::Destructive}) {
    scene::Scene scene;
    button::Button{"Save", style}.draw(scene, text, colors, rect);
    // The background has to be the first command, since later commands are painted over earlier
    // ones and the label must stay visible.
    const auto* fill = std::get_if<scene::FillRoundRect>(&scene.commands().front());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->rect, rect);
    fills.push_back(fill->color);
    const scene::TextRun* label = scene.find_text("Save");
    ASSERT_NE(label, nullptr);
    // The rectangle spans 20 to 140 and 10 to 50, so its centre is (80, 30).
    EXPECT_NEAR(label->origin.x + label->measured.width / 2.0, 80.0, 0.01);
    EXPECT_NEAR(label->origin.y + label->measured.height / 2.0, 30.0, 0.01);
    EXPECT_EQ(label->weight, varn_ui::scene::FontWeight::Semibold);
  }
  for (std::size_t i = 0; i < fills.size(); ++i) {
    // Starting at i + 1 compares each pair once and never a colour with itself: six pairs for four
    // styles.
    for (std::size_t j = i + 1; j < fills.size(); ++j) {
      EXPECT_NE(fills[i], fills[j]) << i << " vs " << j;
    }
  }
  // Index 0 is Primary, following the order of the style list above.
  EXPECT_EQ(fills[0], colors.accent);
}

TEST(FlapState, CurvesRunFromHiddenToShownAndNeverOvershoot) {
  using nav_split::FlapState;
  EXPECT_EQ(FlapState::reveal(0.0), 0.0);
  EXPECT_EQ(FlapState::reveal(1.0), 1.0);
  // Positions outside 0 to 1 are clamped, so a value slightly past either end does not push the
  // flap beyond its resting place.
  EXPECT_EQ(FlapState::slide(-0.5), 0.0);
  EXPECT_EQ(FlapState::slide(1.5), 1.0);
  double previous = 0.0;
  // Samples the curve at 0.01, 0.02 and so on up to 1.00. Equal neighbours are allowed, a step
  // back is not.
  for (int i = 1; i <= 100; ++i) {
    const double value = FlapState::reveal(i / 100.0);
    EXPECT_GE(value, previous);
    EXPECT_LE(value, 1.0);
    previous = value;
  }
}

TEST(FlapState, TheSlideTrailsTheReveal) {
  using nav_split::FlapState;
  struct Case {
    double position;
    bool slide_still_waits;  // the flap has not started to move although room is being made
  };
  // The flap stands still up to and including position 0.2 and has moved by 0.21. The values near
  // both ends check that the slide stays behind the reveal for the whole run, not just in the
  // middle.
  const Case cases[] = {{0.05, true}, {0.2, true}, {0.21, false}, {0.5, false}, {0.9, false}, {0.999, false}};
  for (const Case& c : cases) {
    const double reveal = FlapState::reveal(c.position);
    const double slide = FlapState::slide(c.position);
    EXPECT_GT(reveal, 0.0) << c.position;
    EXPECT_LT(slide, reveal) << c.position << ": the flap would cover content not yet moved aside";
    // The waiting phase is exactly zero, not merely small, hence the plain comparison.
    EXPECT_EQ(slide == 0.0, c.slide_still_waits) << c.position;
  }
  double previous = 0.0;
  for (int i = 1; i <= 100; ++i) {
    const double slide = FlapState::slide(i / 100.0);
    EXPECT_GE(slide, previous) << i;
    previous = slide;
  }
  // After the loop `previous` holds slide(1.0), which must reach the end exactly or the flap would
  // stop short.
  EXPECT_EQ(previous, 1.0);
}

// Mixes nodes made with control(), which can be invoked, and nodes made with keyed(), which only
// carry an id. The text field sits inside a group, so collecting the ids has to descend into
// children.
a11y::AccessNode sample_tree() {
  using a11y::AccessNode;
  using a11y::Role;
  AccessNode root = AccessNode::keyed(Role::Window, "app.window", "App");
  root.with_child(AccessNode::control(Role::Button, "app.save", "Save"));
  root.with_child(AccessNode::keyed(Role::StaticText, "app.notice", "Saved"));
  AccessNode group = AccessNode::keyed(Role::Group, "app.group", "Fields");
  group.with_child(AccessNode::control(Role::TextField, "app.field:name", "Name"));
  root.with_child(std::move(group));
  return root;
}

TEST(SemanticBindings, RouteInvocationsOfExposedIdsOnly) {
  std::vector<std::pair<std::string, Invocation>> calls;
  const SemanticBindings bindings =
      semantic_action_bindings(sample_tree(), [&](std::string_view id, const Invocation& invocation) {
        calls.emplace_back(std::string(id), invocation);
        // The handler declines just one combination, "app.save" with anything but Activate, to
        // show that its answer is passed back to the caller.
        return id != "app.save" || std::holds_alternative<Activate>(invocation);
      });
  // Ids come in tree order, and the window, the notice and the group are left out.
  EXPECT_EQ(bindings.ids(), (std::vector<std::string>{"app.save", "app.field:name"}));

  EXPECT_TRUE(bindings.invoke("app.save", Activate{}));
  EXPECT_FALSE(bindings.invoke("app.save", Select{}));  // the application declined
  EXPECT_TRUE(bindings.invoke("app.field:name", SetValue{"Build Box"}));
  EXPECT_FALSE(bindings.invoke("app.notice", Activate{}));  // key only, not invocable
  EXPECT_FALSE(bindings.invoke("app.unknown", Activate{}));
  // The key derived from an id leads to the same handler as the id itself, and a node that is not
  // invocable is refused by key too.
  EXPECT_TRUE(bindings.invoke_key(a11y::node_key("app.save"), Activate{}));
  EXPECT_FALSE(bindings.invoke_key(a11y::node_key("app.notice"), Activate{}));

  // Seven invocations were made and four reached the handler, including the declined Select. The
  // notice, by id and by key, and the unknown id were stopped earlier.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].first, "app.field:name");
  EXPECT_EQ(calls[2].second, Invocation(SetValue{"Build Box"}));
}

TEST(SemanticBindings, EmptyBindingsHandleNothing) {
  const SemanticBindings bindings;
  // Bindings built without a tree or handler answer false for an id instead of failing.
  EXPECT_FALSE(bindings.invoke("app.save", Activate{}));
}

}  // namespace
}  // namespace varn_ui::widget
