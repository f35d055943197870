// Semantic control invocations from outside: checked against the tree of the last painted
// frame, answered once each, refused when nothing was painted or the queue outlives the loop.
#include "platform/ui/launch/control_invocations.hpp"

#include <gtest/gtest.h>

namespace varn_ui::launch {
namespace {

// Logs each call and reports it handled unless the id is "app.declines". A refusal by the
// application therefore leaves its id in calls, while one made before reaching it leaves nothing.
class ControlApp final : public app::App {
 public:
  bool control(std::string_view id, const widget::Invocation& invocation) override {
    calls.emplace_back(id);
    if (const auto* set = std::get_if<widget::SetValue>(&invocation)) {
      values.push_back(set->text);
    }
    return id != "app.declines";
  }
  std::vector<std::string> calls;
  std::vector<std::string> values;
};

// Three nodes are controls; "app.status" is only keyed, so its id can be found but must not be
// invoked.
a11y::AccessNode painted_tree() {
  a11y::AccessNode root = a11y::AccessNode::keyed(a11y::Role::Window, "app.window", "App");
  root.with_child(a11y::AccessNode::control(a11y::Role::Button, "app.save", "Save"));
  root.with_child(a11y::AccessNode::control(a11y::Role::TextField, "app.name", "Name"));
  root.with_child(a11y::AccessNode::control(a11y::Role::Button, "app.declines", "Declines"));
  root.with_child(a11y::AccessNode::keyed(a11y::Role::StaticText, "app.status", "Ready"));
  return root;
}

class ControlTest : public ::testing::Test {
 protected:
  ControlTest() {
    auto [sender, inbox] = app::make_control_queue(8);
    submitter.emplace(std::move(sender));
    controls.emplace(std::move(inbox));
  }

  void submit(std::string id, widget::Invocation invocation = widget::Activate{}) {
    // The id is copied rather than moved, as the reply needs it too. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_TRUE(submitter->submit(
        {id, std::move(invocation), [this, id](bool handled) { answers.emplace_back(id, handled); }}));
  }

  ControlApp app;
  // Both ends are optional so the constructor can fill them from one queue, and so a test can end
  // the receiving side while the submitter lives on.
  std::optional<app::ControlSubmitter> submitter;
  std::optional<ControlInvocations> controls;
  std::vector<std::pair<std::string, bool>> answers;
};

TEST_F(ControlTest, OnlyIdsOfThePaintedFrameReachTheApplication) {
  const a11y::AccessNode tree = painted_tree();
  submit("app.save");
  submit("app.name", widget::SetValue{"Build Box"});
  submit("app.declines");
  submit("app.status");  // in the tree, but not a control
  submit("app.hidden");  // the application may know it; the frame did not show it
  EXPECT_TRUE(answers.empty()) << "nothing is answered before the loop turns";
  // All five are answered in the order submitted, but only three reach the application.
  // "app.declines" and "app.status" both answer false, and the calls below tell the two refusals
  // apart.
  controls->drain(app, &tree);
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{
                         {"app.save", true}, {"app.name", true}, {"app.declines", false},
                         {"app.status", false}, {"app.hidden", false}}));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"app.save", "app.name", "app.declines"}));
  EXPECT_EQ(app.values, (std::vector<std::string>{"Build Box"}));
}

TEST_F(ControlTest, BeforeAnyFrameEverythingIsRefused) {
  submit("app.save");
  // A null tree stands for no painted frame, so even a valid id is refused.
  controls->drain(app, nullptr);
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{{"app.save", false}}));
  EXPECT_TRUE(app.calls.empty());
}

TEST_F(ControlTest, InvocationsQueuedDuringADrainWaitForTheNextTurn) {
  const a11y::AccessNode tree = painted_tree();
  // This reply runs inside drain and queues another invocation. If drain took that one as well, a
  // reply that asks again each time would keep the loop from ever moving on.
  ASSERT_TRUE(submitter->submit({"app.save", widget::Activate{}, [this](bool handled) {
                                   answers.emplace_back("first", handled);
                                   submit("app.save");
                                 }}));
  controls->drain(app, &tree);
  EXPECT_EQ(answers.size(), 1u);
  controls->drain(app, &tree);
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(ControlTest, InvocationsLeftWhenTheLoopEndsAreRefused) {
  submit("app.save");
  // Destroying the receiver answers what is still queued with false and does not call the
  // application. After that, submit itself returns false and the reply never runs, so callers must
  // look at the returned value.
  controls.reset();
  EXPECT_EQ(answers, (std::vector<std::pair<std::string, bool>>{{"app.save", false}}));
  EXPECT_TRUE(app.calls.empty());
  bool called = false;
  EXPECT_FALSE(submitter->submit({"app.save", widget::Activate{}, [&](bool) { called = true; }}));
  EXPECT_FALSE(called);
}

TEST(InvokeControl, UsesTheGivenTreeOnly) {
  ControlApp app;
  const a11y::AccessNode tree = painted_tree();
  EXPECT_TRUE(invoke_control(app, tree, "app.save", widget::Activate{}));
  EXPECT_FALSE(invoke_control(app, tree, "app.hidden", widget::Activate{}));
  // An empty tree holds no controls, so an id that was accepted a moment ago is refused.
  EXPECT_FALSE(invoke_control(app, a11y::AccessNode{}, "app.save", widget::Activate{}));
  EXPECT_EQ(app.calls, (std::vector<std::string>{"app.save"}));
}

}  // namespace
}  // namespace varn_ui::launch
