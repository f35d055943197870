// Producers on other threads, as a control socket will be: they submit without waiting, the UI
// thread answers as it turns, and each producer gets every one of its answers exactly once.
#include "platform/ui/app/outside_callers.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/reply.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/launch/control_invocations.hpp"
#include "platform/ui/launch/operation_gateway.hpp"

namespace varn_ui::app {
namespace {

using varn_actions::resource::ActionSpec;
using varn_actions::resource::OperationKind;

// Offers one resource "c" with one action "bump" and counts how often each kind of request reaches
// it. The counters are plain ints because the app is driven only from the test's main thread,
// through the gateway and the control drain.
class CountingApp final : public App {
 public:
  std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document&) override {
    varn_actions::resource::Resource resource{"c", "counter", "Counter", {}, {}};
    return {std::move(resource).with_action(
        ActionSpec::operation("bump", "Bump", {"c.operation", "bump"}, OperationKind::View))};
  }
  RunResult run_operation(RequestedKind, std::string_view, std::string_view) override {
    ++bumps;
    return operation::Done{};
  }
  bool control(std::string_view, const widget::Invocation&) override {
    ++controls;
    return true;
  }
  int bumps = 0;
  int controls = 0;
};

TEST(OutsideCallers, ProducersOnOtherThreadsGetEveryAnswerOnce) {
  constexpr int producers = 3;
  constexpr int requests = 40;
  varn_actions::registry::Registry registry;
  // The type name must match the one in the app's action spec, which links the resource's "bump"
  // to this registration.
  ASSERT_TRUE(registry.register_operation_type("c.operation", [](std::string_view) { return OperationKind::View; }));
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  CountingApp app;
  auto [operations, operation_inbox] = make_operation_queue(8);
  auto [controls, control_inbox] = make_control_queue(8);
  launch::OperationGateway gateway(app, registry, &document, std::move(operation_inbox));
  launch::ControlInvocations control_invocations(std::move(control_inbox));
  // The drain is given this tree, and the producers address its button by the id "c.button".
  a11y::AccessNode tree = a11y::AccessNode::keyed(a11y::Role::Window, "c.window", "Counter");
  tree.with_child(a11y::AccessNode::control(a11y::Role::Button, "c.button", "Bump"));

  std::atomic<int> finished = 0;
  // Each producer writes only its own element, so no lock is needed; the main thread reads them
  // after the joins.
  std::vector<int> answered(producers, 0);
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    // Each thread gets its own copies of the two submitting handles; the rest is shared by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, p, operations = operations, controls = controls]() mutable {
      // Counts the producer as finished however the lambda ends. A fatal assertion returns from
      // the lambda early, and without this the main loop would wait forever.
      struct Finish {
        std::atomic<int>& finished;
        ~Finish() { ++finished; }
      } finish{finished};
      for (int i = 0; i < requests; ++i) {
        const bool as_control = i % 2 == 1;
        std::optional<varn_base::ReplyReceiver<bool>> answer;
        std::expected<void, std::string> submitted;
        // A full queue is the producer's to retry; the UI thread never waits for it.
        do {
          // A fresh pair for each attempt, because the sending half is moved into the callback and
          // cannot be used for a second try. The receiver is kept only once the submission is
          // accepted.
          auto [reply, receiver] = varn_base::make_reply<bool>();
          if (as_control) {
            submitted = controls.submit({"c.button", widget::Activate{}, [r = std::move(reply)](bool handled) mutable {
                                           std::move(r).send(handled);
                                         }});
          } else {
            auto id = operations.submit({"c", "bump", {}, [r = std::move(reply)](nlohmann::json outcome) mutable {
                                           std::move(r).send(outcome["ok"] == true);
                                         }});
            submitted = id ? std::expected<void, std::string>() : std::unexpected(id.error());
          }
          if (submitted) {
            answer.emplace(std::move(receiver));
          } else {
            std::this_thread::yield();
          }
        } while (!submitted && submitted.error().find("full") != std::string::npos);
        // The loop repeats only while the error mentions "full"; any other refusal ends it and
        // fails here.
        ASSERT_TRUE(submitted) << submitted.error();
        // The answer comes from the main thread, so that thread has to keep turning until all
        // producers are done and cannot go straight to the joins.
        auto got = answer->receive();
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got);
        ++answered[p];
      }
    });
  }
  // Each turn serves both queues, since a producer alternates between them and waits on one before
  // using the other.
  while (finished < producers) {
    gateway.step();
    control_invocations.drain(app, &tree);
    std::this_thread::yield();
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(answered, std::vector<int>(producers, requests));
  // Even request numbers are operations and odd ones controls: 3 producers with 40 requests each
  // make 120, so 60 of each kind. A request run twice would show here even if its answer arrived
  // once.
  EXPECT_EQ(app.bumps, producers * requests / 2);
  EXPECT_EQ(app.controls, producers * requests / 2);
}

}  // namespace
}  // namespace varn_ui::app
