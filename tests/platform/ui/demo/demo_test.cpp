// The widget demo driven through the toolkit's test driver: scene geometry, editing, tooltips,
// the rail animation, semantic controls and its published actions.
#include <gtest/gtest.h>

#include "platform/doc/document.hpp"
#include "platform/ui/testing/driver.hpp"
#include "platform/ui/testing/key_events.hpp"
#include "tests/platform/ui/demo/demo_actions.hpp"
#include "tests/platform/ui/demo/demo_app.hpp"

namespace varn_ui::demo {
namespace {

using scene::Rect;
using varn_ui::testing::Driver;

// The member order matters. The application takes the driver's clock, so the driver comes first;
// and its destructor reports "demo closed", so the list of reports must be destroyed after it.
class DemoTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so app can be attached although it is declared after
  // driver.
  DemoTest() { driver.attach(app, &document, register_demo_actions); }

  // Needs a painted frame, since regions come from paint. A missing region records a failure and
  // yields a default point, because a fatal assertion cannot be used in a function that returns a
  // value.
  scene::Point centre_of(Target target) {
    const auto rect = app.region_of(target);
    EXPECT_TRUE(rect);
    return rect ? rect->center() : scene::Point{};
  }

  std::vector<std::string> reports;
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  Driver driver;
  DemoApp app{[this](const std::string& line) { reports.push_back(line); }, driver.clock()};
  const tokens::colors::Colors& colors = driver.colors();
};

TEST_F(DemoTest, FirstFramePlacesEveryWidget) {
  EXPECT_TRUE(app.needs_redraw());
  const scene::Scene scene = driver.frame();
  EXPECT_FALSE(app.needs_redraw());
  const scene::TextRun* title = scene.find_text("Widget demo");
  ASSERT_NE(title, nullptr);
  // 88 is the open rail's 64 plus the margin of 24.
  EXPECT_EQ(title->origin, (scene::Point{88, 24}));
  EXPECT_EQ(title->size, 22);
  EXPECT_EQ(title->weight, varn_ui::scene::FontWeight::Bold);
  EXPECT_EQ(app.region_of({TargetKind::Field, 0}), (Rect{88, 72, 448, 112}));
  EXPECT_EQ(app.region_of({TargetKind::Field, 1}), (Rect{88, 128, 448, 168}));
  EXPECT_EQ(app.region_of({TargetKind::Segment, 0}), (Rect{88, 184, 208, 224}));
  // The track of 360 splits into three segments of 120, so the third starts at 88 + 240 = 328.
  EXPECT_EQ(app.region_of({TargetKind::Segment, 2}), (Rect{328, 184, 448, 224}));
  for (int i = 0; i < 4; ++i) {
    // The buttons start at 88, 180, 272 and 364.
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
      // Assigned anew for each image, so the last one drawn has to match. Its left edge is 88 +
      // 780 = 868.
      picture_drawn = image->dest == Rect::from_size(868, 72, 128, 128) && image->image.id == 1;
    }
  }
  EXPECT_TRUE(picture_drawn);
}

TEST_F(DemoTest, ClickTypeAndPasteEditTheFocusedField) {
  driver.frame();
  driver.click(centre_of({TargetKind::Field, 0}));
  EXPECT_EQ(app.focused_field(), 0);
  for (const char* piece : {"B", "ü", "ild"}) {
    driver.type(piece);
  }
  // Typing made "Büild" and Backspace takes off the "d". The paste below puts it back along with "
  // Box".
  driver.key(input::NamedKey::Backspace);
  EXPECT_EQ(app.field(0).text(), "Büil");
  driver.clipboard().set_text("d Box");
  driver.key("v", {.control = true});
  EXPECT_EQ(app.field(0).text(), "Büild Box");
  EXPECT_EQ(reports.back(), "demo text name: Büild Box");

  // Tab moves focus to the next field; a click on nothing blurs.
  driver.key(input::NamedKey::Tab);
  EXPECT_EQ(app.focused_field(), 1);
  EXPECT_FALSE(app.field(0).focused());
  // This point lies outside all the hit regions, which end at x = 448.
  driver.click({1200, 700});
  EXPECT_EQ(app.focused_field(), std::nullopt);
  // The second field had focus before the click, so it would have received this letter if the blur
  // had failed.
  driver.type("x");
  EXPECT_EQ(app.field(1).text(), "");
}

TEST_F(DemoTest, ClickPlacesTheCaretInsideTheText) {
  driver.frame();
  driver.click(centre_of({TargetKind::Field, 1}));
  driver.type("10.0.0.20");
  // Paints again so that the field is laid out with the typed text before its rectangle is read.
  driver.frame();
  const Rect area = app.field(1).rect();
  // The x offset after "10.0.", the first five characters. Clicking 0.2 beyond it falls just past
  // that boundary, so the caret should land at 5.
  const double after_five = driver.text().x_of_index("10.0.0.20", 14, 5);
  driver.click({area.x0 + after_five + 0.2, area.center().y});
  EXPECT_EQ(app.field(1).caret(), 5u);
  driver.type("9");
  // The digit goes in after "10.0.", before the remaining "0.20".
  EXPECT_EQ(app.field(1).text(), "10.0.90.20");
}

TEST_F(DemoTest, ButtonsAndSegmentsActivateThroughHitRegions) {
  driver.frame();
  driver.click(centre_of({TargetKind::Button, 3}));
  EXPECT_EQ(app.last_action(), "Clicked Erase");
  driver.click(centre_of({TargetKind::Segment, 2}));
  EXPECT_EQ(app.selected_segment(), 2u);
  const scene::Scene scene = driver.frame();
  ASSERT_NE(scene.find_text("Last action: Kind Varn"), nullptr);
  // The whole list is compared, so a stray report from painting or hovering would fail here too.
  EXPECT_EQ(reports, (std::vector<std::string>{"demo Clicked Erase", "demo Kind Varn"}));
  // Only the primary button activates.
  input::PointerPress secondary;
  secondary.position = centre_of({TargetKind::Button, 0});
  secondary.button = input::PointerButton::Secondary;
  driver.send(secondary);
  // The secondary press was over "Save" and would have changed this to "Clicked Save" had it
  // activated.
  EXPECT_EQ(app.last_action(), "Kind Varn");
}

TEST_F(DemoTest, TooltipAppearsAfterTheDelayAndKeepsFramesComing) {
  driver.frame();
  // y = 260 is the middle of the button row, which spans 240 to 280.
  driver.move({centre_of({TargetKind::Button, 0}).x, 260});
  EXPECT_TRUE(app.is_animating());
  // 499 ms and then 1 ms more fix the delay at 500 ms from both sides.
  driver.advance(std::chrono::milliseconds(499));
  EXPECT_EQ(driver.frame().find_text("Save (demo)"), nullptr);
  driver.advance(std::chrono::milliseconds(1));
  const scene::Scene scene = driver.frame();
  const scene::TextRun* tip = scene.find_text("Save (demo)");
  ASSERT_NE(tip, nullptr);
  EXPECT_GT(tip->origin.y, 280.0);  // below the button
  // The tip is showing and the rail is at rest, so no further frames are needed.
  EXPECT_FALSE(app.is_animating());
  driver.send(varn_ui::testing::press(1200, 700));  // any other event dismisses it
  EXPECT_EQ(driver.frame().find_text("Save (demo)"), nullptr);
}

TEST_F(DemoTest, RailSlidesClosedAndTheContentFollows) {
  driver.frame();
  driver.click(centre_of({TargetKind::ToggleRail, 0}));
  EXPECT_TRUE(app.is_animating());
  double previous_left = 88.0;
  // The limit of 100 steps makes a rail that never settles fail instead of hanging the test. At 16
  // ms a frame, the remaining distance e^(-0.224 n) drops below 0.001 at about frame 31.
  for (int step = 0; step < 100 && app.is_animating(); ++step) {
    driver.advance(std::chrono::milliseconds(16));
    const scene::Scene scene = driver.frame();
    const double left = scene.find_text("Widget demo")->origin.x;
    EXPECT_LE(left, previous_left);
    previous_left = left;
  }
  EXPECT_FALSE(app.is_animating());
  // Exact equality holds because paint snaps the position once it is close enough.
  EXPECT_EQ(app.rail_position(), 0.0);
  EXPECT_EQ(driver.frame().find_text("Widget demo")->origin.x, 24.0);

  // With animations off the rail jumps.
  app.set_animations_enabled(false);
  driver.click(centre_of({TargetKind::ToggleRail, 0}));
  // Holds before the next frame, because with animations off the rail's distance from its target
  // is ignored. The following paint makes the jump to 88.
  EXPECT_FALSE(app.is_animating());
  EXPECT_EQ(driver.frame().find_text("Widget demo")->origin.x, 88.0);
}

TEST_F(DemoTest, SemanticControlsReachTheSameTargets) {
  driver.frame();
  EXPECT_TRUE(driver.invoke("demo.kind:VNC"));
  EXPECT_EQ(app.selected_segment(), 1u);
  EXPECT_TRUE(driver.invoke("demo.field:host", "10.0.0.31"));
  EXPECT_EQ(app.field(1).text(), "10.0.0.31");
  EXPECT_EQ(app.focused_field(), 1);
  // Assistive clients address the same controls by their 64-bit key.
  const widget::SemanticBindings bindings = widget::semantic_action_bindings(
      driver.tree(), [this](std::string_view id, const widget::Invocation& invocation) {
        return app.control(id, invocation);
      });
  EXPECT_TRUE(bindings.invoke_key(a11y::node_key("demo.button:Delete"), widget::Activate{}));
  EXPECT_EQ(app.last_action(), "Clicked Delete");
  // The status text is in the tree but has no control behind it, and "RDP" is not a segment label,
  // so both are refused.
  EXPECT_FALSE(driver.invoke("demo.status"));
  EXPECT_FALSE(driver.invoke("demo.kind:RDP"));

  driver.frame();
  const a11y::AccessNode& after = driver.tree();
  const a11y::AccessNode* host = after.find("demo.field:host");
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->value, "10.0.0.31");
  // Still focused although a button was invoked since, because activating a button does not blur
  // the field.
  EXPECT_EQ(host->states.focused, true);
  EXPECT_EQ(host->bounds, app.region_of({TargetKind::Field, 1}));
  EXPECT_EQ(after.find("demo.kind:VNC")->states.checked, true);
  EXPECT_EQ(after.find("demo.status")->name, "Clicked Delete");
}

TEST_F(DemoTest, QueuedControlInvocationsAreAnsweredAtTheNextFrame) {
  driver.frame();
  driver.key(input::NamedKey::F5);  // asks for demo.button:Delete through the control queue
  driver.key(input::NamedKey::F6);  // an id the window never showed
  // The key presses have only queued requests; the next frame carries them out.
  EXPECT_EQ(app.last_action(), "Nothing yet") << "nothing is invoked before the loop turns";
  driver.frame();
  EXPECT_EQ(app.last_action(), "Clicked Delete");
  // The button's own report precedes the reply to its request, and the replies keep the order of
  // the keys.
  EXPECT_EQ(reports, (std::vector<std::string>{"demo Clicked Delete", "demo control demo.button:Delete handled",
                                               "demo control demo.missing refused"}));
}

TEST_F(DemoTest, PublishedActionsRunThroughTheGateway) {
  driver.frame();
  // A typed action changes the document; the next frame hands it to the application.
  auto noted = driver.act("demo.window", "set-note", varn_actions::params::ActionArgs(nlohmann::json{{"text", "hello"}}));
  ASSERT_TRUE(noted) << noted.error();
  EXPECT_EQ(*noted, (nlohmann::json{{"ok", true}, {"result", {{"applied", "demo.note"}}}}));
  // The frame has to come before note() is read, since it delivers the changed document to the
  // application.
  EXPECT_NE(driver.frame().find_text("Note: hello"), nullptr);
  EXPECT_EQ(app.note(), "hello");

  // A view operation runs at once.
  auto toggled = driver.act("demo.window", "toggle-rail");
  ASSERT_TRUE(toggled) << toggled.error();
  EXPECT_EQ((*toggled)["result"]["status"], "done");
  // The rail starts open, so a single toggle closes it. The flag changes at once, ahead of the
  // animation.
  EXPECT_FALSE(app.rail_open());

  // A listed but unavailable action is refused with its reason, and nothing runs.
  auto refused = driver.act("demo.window", "unavailable");
  // The refusal arrives as an ordinary answer with an error inside, so the call itself succeeds.
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ((*refused)["error"]["reason_code"], "demo_reason");
  // The rail was closed by the toggle above, so a second toggle by mistake would show as true.
  EXPECT_FALSE(app.rail_open());
}

TEST_F(DemoTest, BackgroundWorkIsPolledOncePerFrameWithItsTicket) {
  auto id = driver.submit("demo.window", "count-to-three");
  ASSERT_TRUE(id) << id.error();
  // The frame that starts the count polls it too, which is why three frames are enough for three
  // polls.
  driver.frame();  // started, first poll
  driver.frame();  // second poll
  EXPECT_FALSE(driver.answer(*id));
  driver.frame();  // third poll completes
  ASSERT_TRUE(driver.answer(*id));
  EXPECT_EQ(*driver.answer(*id),
            (nlohmann::json{{"ok", true}, {"result", {{"operation", "demo.operation"}, {"status", "completed"}}}}));
  ASSERT_EQ(app.starts().size(), 1u);
  // Exactly three: polling stops once the count has completed.
  ASSERT_EQ(app.polls().size(), 3u);
  for (const auto& [ticket, cancel] : app.polls()) {
    EXPECT_EQ(ticket, app.starts()[0]);
    EXPECT_FALSE(cancel);
  }

  // A second count gets a fresh ticket; cancelling it reaches the next poll.
  auto second = driver.submit("demo.window", "count-to-three");
  ASSERT_TRUE(second);
  // Starts the second count and polls it once, so the cancel reaches work that is already under
  // way.
  driver.frame();
  driver.cancel(*second);
  auto cancelled = driver.settle(*second);
  ASSERT_TRUE(cancelled) << cancelled.error();
  EXPECT_EQ(*cancelled, (nlohmann::json{{"ok", false},
                                        {"error", {{"code", "varn.operation_cancelled"}, {"message", "demo count cancelled"}}}}));
  ASSERT_EQ(app.starts().size(), 2u);
  // A fresh ticket lets poll_operation tell the new count from the old one, because it answers
  // just for the ticket it holds.
  EXPECT_NE(app.starts()[1], app.starts()[0]);
  // The cancel travels as the flag of an ordinary poll, and the last one recorded carries it.
  EXPECT_EQ(app.polls().back(), std::pair(app.starts()[1], true));
}

TEST_F(DemoTest, ControlQuitsTheDemo) {
  EXPECT_FALSE(app.wants_quit());
  driver.key("q", {.control = true});
  // Quitting only raises a flag for the launcher to read; the application object lives on.
  EXPECT_TRUE(app.wants_quit());
}

}  // namespace
}  // namespace varn_ui::demo
