// Control requests become outside callers' requests; their answers arrive when the UI thread
// runs them, and the server's poll finds them then.
#include "platform/ui/control/outside_control_handler.hpp"

#include <gtest/gtest.h>

namespace varn_ui::control {
namespace {

using nlohmann::json;

// The test thread plays the UI thread: it takes requests from the second half of each pair, the
// inbox, and replies to them. The handler is declared last because its initialiser uses both
// queues. Each queue holds four requests, a number the full-queue test relies on.
struct Queues {
  std::pair<app::OperationSubmitter, app::OperationInbox> operations = app::make_operation_queue(4);
  std::pair<app::ControlSubmitter, app::ControlInbox> controls = app::make_control_queue(4);
  OutsideControlHandler handler{app::OutsideCallers{operations.first, controls.first},
                                [] { return json{{"role", "window"}}; }, [] { return json{{"page", "list"}}; }};
};

Deferred deferred(Reply reply) {
  auto* later = std::get_if<Deferred>(&reply);
  EXPECT_NE(later, nullptr) << "answered only once the UI thread has run it";
  return later ? *later : Deferred([] { return std::optional<Answer>(); });
}

TEST(OutsideControlHandler, AControlIsInvokedWithItsTextAndAnsweredWhenHandled) {
  Queues queues;
  Deferred pressed = deferred(queues.handler.invoke("remote.nav:new", std::nullopt));
  Deferred typed = deferred(queues.handler.invoke("remote.search", "ssh"));
  // Nothing has been taken from the inbox yet, so a poll must come back empty rather than wait.
  EXPECT_FALSE(pressed().has_value());

  auto first = queues.controls.second.try_receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, "remote.nav:new");
  // A missing text means the control is activated; a given text, "ssh" below, sets its value
  // instead.
  EXPECT_TRUE(std::holds_alternative<widget::Activate>(first->invocation));
  first->reply(true);
  auto second = queues.controls.second.try_receive();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<widget::SetValue>(second->invocation).text, "ssh");
  second->reply(false);

  // Polled once for has_value and again for the body, so an answer must stay available after it
  // was first seen.
  ASSERT_TRUE(pressed().has_value());
  EXPECT_EQ(pressed()->body, (json{{"handled", true}}));
  EXPECT_EQ(typed()->body, (json{{"handled", false}}));
}

TEST(OutsideControlHandler, AnActionCarriesItsArgumentsAndItsOutcomeBecomesTheAnswer) {
  Queues queues;
  Deferred done = deferred(queues.handler.act("connections", "favorite", json{{"id", "x"}, {"favorite", true}}));
  Deferred refused = deferred(queues.handler.act("connections", "nope", json::object()));
  // The pairs stand in the order the actions were submitted, so the first message received belongs
  // to done. A good outcome passes on its "result" as the body, a failed one its "error" object.
  for (const auto& [deferred_answer, outcome] :
       {std::pair{&done, json{{"ok", true}, {"result", "stored"}}},
        std::pair{&refused, json{{"ok", false}, {"error", {{"code", "unknown_action"}, {"message", "no such action"}}}}}}) {
    auto message = queues.operations.second.try_receive();
    ASSERT_TRUE(message);
    auto& invoke = std::get<app::outside::Invoke>(*message);
    if (deferred_answer == &done) {
      EXPECT_EQ(invoke.request.resource_id, "connections");
      EXPECT_EQ(invoke.request.action_id, "favorite");
      EXPECT_EQ(invoke.request.args.values(), (json{{"id", "x"}, {"favorite", true}}));
    }
    invoke.request.reply(outcome);
  }
  ASSERT_TRUE(done().has_value());
  EXPECT_TRUE(done()->ok);
  EXPECT_EQ(done()->body, "stored");
  ASSERT_TRUE(refused().has_value());
  EXPECT_FALSE(refused()->ok);
  EXPECT_EQ(refused()->body["code"], "unknown_action");
}

TEST(OutsideControlHandler, AFullQueueOrAnEndedApplicationRefusesAtOnce) {
  Queues queues;
  // The deferred answers are dropped, yet their requests still fill all four places, so the fifth
  // invoke gets a plain Answer.
  for (int i = 0; i < 4; ++i) {
    (void)queues.handler.invoke("remote.nav:new", std::nullopt);
  }
  const Reply full = queues.handler.invoke("remote.nav:new", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<Answer>(full));
  EXPECT_FALSE(std::get<Answer>(full).ok);

  {
    // Moving the inbox into this block destroys it at the closing brace, as when the application
    // ends. The catalogue request then finds no receiver.
    auto ended = std::move(queues.operations.second);
  }
  const Reply gone = queues.handler.catalogue();
  ASSERT_TRUE(std::holds_alternative<Answer>(gone));
  EXPECT_FALSE(std::get<Answer>(gone).ok);
  // The status comes straight from its callback and passes through neither queue, so it still
  // works here.
  EXPECT_EQ(std::get<Answer>(queues.handler.status()).body, (json{{"page", "list"}}));
}

}  // namespace
}  // namespace varn_ui::control
