// The launcher's operation gateway against a scripted application: resolving requests against
// the catalogue, typed actions on the document, view and background operations, polling,
// cancelling, order, and what happens to requests when the gateway ends.
#include "platform/ui/launch/operation_gateway.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "platform/doc/document.hpp"

namespace varn_ui::launch {
namespace {

using nlohmann::json;
using varn_actions::EncodedAction;
using varn_actions::params::ActionArgs;
using varn_actions::resource::ActionSpec;
using varn_actions::resource::OperationKind;
using varn_actions::resource::Resource;

// Used for both logs; entries in runs keep an empty ticket, because run_operation is not given
// one.
struct StartCall {
  app::Ticket ticket;
  app::RequestedKind kind;
  std::string type;
  std::string payload;
};

// Answers from fields set by the test and logs what it was asked. run_result and start_result are
// given again on each call until changed, while poll_script is used up one entry per poll. Once
// the script is empty each poll reports no news, so started work stays pending until a test
// scripts its end.
class ScriptedApp final : public app::App {
 public:
  // One resource with six actions: "note" encodes a document change, the others name an operation
  // type, a payload and a declared kind. "mislabelled" declares View over a payload that the
  // registry reads as Background, "foreign" has a type this application declines, and "off" is
  // unavailable. The describe test finds "work" at index 2 and "off" at 5, so keep the order.
  std::vector<Resource> action_resources(const varn_doc::Document&) override {
    Resource resource{"r", "thing", "Thing", {}, {}};
    resource = std::move(resource)
                   .with_action(ActionSpec::typed_from_args(
                       "note", "Note", {"text", "", ""},
                       [](const ActionArgs& args) -> std::expected<EncodedAction, varn_actions::ActionError> {
                         return EncodedAction{"note", args.text("text").value_or("")};
                       }))
                   .with_action(ActionSpec::operation("show", "Show", {"test.operation", "view:show"}, OperationKind::View))
                   .with_action(ActionSpec::operation("work", "Work", {"test.operation", "bg:work"},
                                                      OperationKind::Background))
                   .with_action(ActionSpec::operation("mislabelled", "Mislabelled", {"test.operation", "bg:x"},
                                                      OperationKind::View))
                   .with_action(ActionSpec::operation("foreign", "Foreign", {"other.operation", "view:x"},
                                                      OperationKind::View))
                   .with_action(ActionSpec::operation("off", "Off", {"test.operation", "view:off"}, OperationKind::View)
                                    .unavailable_because("test_reason", "Not now."));
    return {std::move(resource)};
  }

  app::RunResult run_operation(app::RequestedKind kind, std::string_view type, std::string_view payload) override {
    runs.push_back({{}, kind, std::string(type), std::string(payload)});
    // A foreign type is declined whatever run_result holds.
    return type == "test.operation" ? run_result : app::RunResult{app::operation::NotHandled{}};
  }
  app::StartResult start_operation(const app::Ticket& ticket, app::RequestedKind kind, std::string_view type,
                                   std::string_view payload) override {
    starts.push_back({ticket, kind, std::string(type), std::string(payload)});
    return start_result;
  }
  // A cancel is only noted here. The work ends when the script says so, as with an application
  // that cannot stop at once.
  app::PollResult poll_operation(const app::Ticket& ticket, bool cancel) override {
    polls.emplace_back(ticket, cancel);
    if (poll_script.empty()) {
      return app::operation::NoNews{};
    }
    auto next = poll_script.front();
    poll_script.pop_front();
    return next;
  }

  app::RunResult run_result = app::operation::Done{};
  app::StartResult start_result = app::operation::Started{};
  std::deque<app::PollResult> poll_script;
  std::vector<StartCall> runs;
  std::vector<StartCall> starts;
  std::vector<std::pair<app::Ticket, bool>> polls;
};

// The JSON library turns a list of pairs that each start with a string into an object. Tests
// compare the result whole, so an extra field in the answer would fail too.
json failure(std::string code, std::string message) {
  return {{"ok", false}, {"error", {{"code", code}, {"message", message}}}};
}

// This is the shape for operations; a typed action answers with "applied" and its type instead.
json success(std::string status) {
  return {{"ok", true}, {"result", {{"operation", "test.operation"}, {"status", status}}}};
}

class GatewayTest : public ::testing::Test {
 protected:
  GatewayTest() {
    // Decoding refuses only "!", which gives the tests a payload that the action encodes without
    // complaint but the registry rejects. Applying writes the text under "note" in the root, where
    // stored_note reads it.
    EXPECT_TRUE(registry.register_typed<std::string>(
        "note", {.decode = [](std::string_view payload) -> std::expected<std::string, std::string> {
                   if (payload == "!") {
                     return std::unexpected(std::string("bad note"));
                   }
                   return std::string(payload);
                 },
                 .apply = [](varn_doc::Document& document, const std::string& text) {
                   return document.put(varn_doc::ObjId::root(), "note", text);
                 }}));
    // The kind comes from the payload, not from the action: "view:show" is View, "bg:work" is
    // Background and other prefixes are errors. A request is refused when this differs from the
    // kind its action declares.
    auto kind_of = [](std::string_view payload) -> std::expected<OperationKind, std::string> {
      if (payload.starts_with("view:")) {
        return OperationKind::View;
      }
      if (payload.starts_with("bg:")) {
        return OperationKind::Background;
      }
      return std::unexpected(std::string("no kind"));
    };
    EXPECT_TRUE(registry.register_operation_type("test.operation", kind_of));
    EXPECT_TRUE(registry.register_operation_type("other.operation", kind_of));
    make_gateway(&document);
  }

  void make_gateway(varn_doc::Document* with_document) {
    // The old gateway ends before its queue is replaced. The submitter must be renewed along with
    // it, since one made for the old queue cannot reach the new gateway.
    gateway.reset();
    auto [sender, inbox] = app::make_operation_queue(8);
    submitter.emplace(std::move(sender));
    gateway = std::make_unique<OperationGateway>(app, registry, with_document, std::move(inbox));
  }

  // Submits and files the answer under the request's position in `answers`.
  app::RequestId submit(std::string resource, std::string action, ActionArgs args = {}) {
    // The reply keeps an index, not a reference, because answers may grow and move before it runs.
    // An empty slot means the request is still unanswered, and answer_order separately notes when
    // each reply came.
    const std::size_t slot = answers.size();
    answers.emplace_back();
    auto id = submitter->submit({std::move(resource), std::move(action), std::move(args),
                                 [this, slot](json outcome) {
                                   answers[slot] = std::move(outcome);
                                   answer_order.push_back(slot);
                                 }});
    // EXPECT is used because ASSERT cannot leave a function that returns a value. A refused
    // request gives id 0 and its slot stays empty.
    EXPECT_TRUE(id) << id.error();
    return id.value_or(0);
  }

  // Gives nothing when no note was ever applied, and throws if the value is not a string.
  std::optional<std::string> stored_note() const {
    const auto value = document.get(varn_doc::ObjId::root(), "note");
    if (!value) {
      return std::nullopt;
    }
    return std::get<std::string>(std::get<varn_doc::Scalar>(*value));
  }

  varn_actions::registry::Registry registry;
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  ScriptedApp app;
  std::optional<app::OperationSubmitter> submitter;
  std::vector<std::optional<json>> answers;
  std::vector<std::size_t> answer_order;
  // Declared last so that it is destroyed first: ending the gateway runs the replies still owed,
  // and these write to answers and answer_order.
  std::unique_ptr<OperationGateway> gateway;
};

TEST_F(GatewayTest, TypedActionsChangeTheDocumentAndRefusalsTouchNothing) {
  struct Case {
    const char* name;
    std::string resource, action;
    ActionArgs args;
    std::string code;  // empty: applied
  };
  // All cases share one document, so the first leaves "hello" behind. The refused ones are judged
  // by heads taken just before each of them, not by an empty document.
  const Case cases[] = {
      {"applied", "r", "note", ActionArgs(json{{"text", "hello"}}), ""},
      {"undecodable payload", "r", "note", ActionArgs(json{{"text", "!"}}), "invalid_payload"},
      {"unknown action", "r", "nope", {}, "not_found"},
      {"unknown resource", "elsewhere", "note", {}, "not_found"},
      {"unavailable", "r", "off", {}, "unavailable"},
      {"operation of another kind than declared", "r", "mislabelled", {}, "operation_mismatch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto heads = document.heads();
    // Each earlier request has been answered by now, so no reply still points into the list and
    // this case's answer lands in slot 0.
    answers.clear();
    submit(c.resource, c.action, c.args);
    gateway->step();
    ASSERT_TRUE(answers[0]);
    const json& outcome = *answers[0];
    if (c.code.empty()) {
      EXPECT_EQ(outcome, (json{{"ok", true}, {"result", {{"applied", "note"}}}}));
      EXPECT_EQ(stored_note(), "hello");
      EXPECT_NE(document.heads(), heads);
    } else {
      EXPECT_EQ(outcome["ok"], false);
      EXPECT_EQ(outcome["error"]["code"], c.code) << outcome.dump();
      EXPECT_EQ(document.heads(), heads);
    }
  }
  EXPECT_TRUE(app.runs.empty()) << "refused operations never reach the application";
  // The unavailable action says why.
  answers.clear();
  submit("r", "off");
  gateway->step();
  // An unavailable action carries the reason code and message given in the catalogue, beside the
  // general code checked above.
  EXPECT_EQ((*answers[0])["error"]["reason_code"], "test_reason");
  EXPECT_EQ((*answers[0])["error"]["message"], "Not now.");
}

TEST_F(GatewayTest, ViewOperationsRunAtOnceWithTheirKind) {
  struct Case {
    app::RunResult result;
    json expected;
  };
  // The application's result decides the answer: a failure keeps its own message under a general
  // code, and an unhandled operation is named by its type.
  const Case cases[] = {
      {app::operation::Done{}, success("done")},
      {app::operation::Failed{"saved connection no longer exists"},
       failure("varn.operation_failed", "saved connection no longer exists")},
      {app::operation::NotHandled{},
       failure("varn.operation_unsupported", "the application does not handle operation test.operation")},
  };
  for (const Case& c : cases) {
    // Set before the step, because the application is called from within it and not from submit.
    app.run_result = c.result;
    answers.clear();
    submit("r", "show");
    gateway->step();
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(*answers[0], c.expected);
  }
  ASSERT_EQ(app.runs.size(), 3u);
  EXPECT_EQ(app.runs[0].kind, app::RequestedKind::View);
  EXPECT_EQ(app.runs[0].type, "test.operation");
  EXPECT_EQ(app.runs[0].payload, "view:show");
  EXPECT_TRUE(app.starts.empty());
  // A view operation is over in the step that runs it, so nothing is left to poll.
  EXPECT_FALSE(gateway->has_pending());

  // A type the registry knows but the application does not handle.
  answers.clear();
  // The registry reads "view:x" as View, which agrees with the action, so this request passes
  // those checks and is turned down by the application itself.
  submit("r", "foreign");
  gateway->step();
  EXPECT_EQ((*answers[0])["error"]["code"], "varn.operation_unsupported");
}

TEST_F(GatewayTest, BackgroundStartsThatEndAtOnceAreNotPolled) {
  struct Case {
    app::StartResult result;
    json expected;
  };
  // These results all end the work at the start. Only Started leads to polling, and a finished
  // background operation answers "completed" where a view operation answers "done".
  const Case cases[] = {
      {app::operation::Completed{}, success("completed")},
      {app::operation::Failed{"another remote operation is still running"},
       failure("varn.operation_failed", "another remote operation is still running")},
      {app::operation::NotHandled{},
       failure("varn.operation_unsupported", "the application does not handle operation test.operation")},
  };
  for (const Case& c : cases) {
    app.start_result = c.result;
    answers.clear();
    submit("r", "work");
    gateway->step();
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(*answers[0], c.expected);
  }
  ASSERT_EQ(app.starts.size(), 3u);
  EXPECT_EQ(app.starts[0].kind, app::RequestedKind::Background);
  EXPECT_EQ(app.starts[0].payload, "bg:work");
  EXPECT_TRUE(app.polls.empty());
  EXPECT_FALSE(gateway->has_pending());
}

TEST_F(GatewayTest, StartedWorkIsPolledOncePerStepWithItsTicketUntilItEnds) {
  // The first poll comes in the same step as the start, so these three entries last exactly three
  // steps: two without news, then the failure that ends the work.
  app.poll_script = {app::operation::NoNews{}, app::operation::NoNews{},
                     app::operation::FailedWithCode{"remote.connect_failed", "Connection refused"}};
  submit("r", "work");
  gateway->step();
  gateway->step();
  EXPECT_FALSE(answers[0]);
  EXPECT_TRUE(gateway->has_pending());
  gateway->step();
  ASSERT_TRUE(answers[0]);
  // FailedWithCode keeps the application's own code, where a plain Failed gets the general one.
  EXPECT_EQ(*answers[0], failure("remote.connect_failed", "Connection refused"));
  EXPECT_FALSE(gateway->has_pending());
  ASSERT_EQ(app.starts.size(), 1u);
  ASSERT_EQ(app.polls.size(), 3u);
  // The ticket given at the start is what ties later polls to this work, so it must be the same
  // each time.
  for (const auto& [ticket, cancel] : app.polls) {
    EXPECT_EQ(ticket, app.starts[0].ticket);
    EXPECT_FALSE(cancel);
  }
  gateway->step();
  EXPECT_EQ(app.polls.size(), 3u) << "an ended operation is not polled again";

  // Each start draws a fresh ticket.
  app.poll_script = {app::operation::Completed{}};
  submit("r", "work");
  // One step is enough here: the work starts, its first poll reports completion and the reply
  // runs.
  gateway->step();
  EXPECT_EQ(*answers[1], success("completed"));
  ASSERT_EQ(app.starts.size(), 2u);
  // A new ticket keeps news of the new work apart from the old, and the default ticket is never
  // handed out for it.
  EXPECT_NE(app.starts[1].ticket, app.starts[0].ticket);
  EXPECT_NE(app.starts[1].ticket, app::Ticket{});
}

TEST_F(GatewayTest, CancelReachesTheNextPollAndStaysUntilTheWorkEnds) {
  const app::RequestId work = submit("r", "work");
  gateway->step();
  // True means that the cancel was passed on, not that work stopped: the unknown id below gets the
  // same result.
  ASSERT_TRUE(submitter->cancel(work));
  ASSERT_TRUE(submitter->cancel(work + 100));  // no such request: ignored
  gateway->step();
  ASSERT_EQ(app.polls.size(), 2u);
  // The first poll ran in the starting step, before the cancel was sent.
  EXPECT_FALSE(app.polls[0].second);
  EXPECT_TRUE(app.polls[1].second);
  EXPECT_FALSE(answers[0]) << "an application that cannot stop yet answers no news";
  app.poll_script = {app::operation::Cancelled{"remote connection attempt cancelled"}};
  gateway->step();
  // The cancel was sent once but is repeated on this third poll. The request is answered as
  // cancelled only now that the application reports it.
  EXPECT_TRUE(app.polls[2].second);
  EXPECT_EQ(*answers[0], failure("varn.operation_cancelled", "remote connection attempt cancelled"));
}

TEST_F(GatewayTest, RequestsAreServedInOrderWhileEarlierWorkIsPending) {
  submit("r", "work");
  submit("r", "show");
  submit("r", "note", ActionArgs(json{{"text", "later"}}));
  gateway->step();
  // One step takes all three requests. The background work in slot 0 starts and stays open without
  // holding up the two behind it, so they are answered first.
  EXPECT_EQ(answer_order, (std::vector<std::size_t>{1, 2}));
  EXPECT_FALSE(answers[0]);
  EXPECT_TRUE(gateway->has_pending());
  EXPECT_EQ(stored_note(), "later");
  app.poll_script = {app::operation::Completed{}};
  gateway->step();
  EXPECT_EQ(answer_order, (std::vector<std::size_t>{1, 2, 0}));
}

TEST_F(GatewayTest, RequestsSubmittedDuringAStepWaitForTheNext) {
  // The slot is reserved by hand, as submit does it, because this request needs a reply of its own
  // that submits again.
  const std::size_t slot = answers.size();
  answers.emplace_back();
  ASSERT_TRUE(submitter->submit({"r", "show", {}, [this, slot](json outcome) {
                                   // The answer is stored before asking again, since the nested
                                   // submit makes answers grow.
                                   answers[slot] = std::move(outcome);
                                   submit("r", "show");  // a caller that asks again at once
                                 }}));
  gateway->step();
  // The second request has its slot but no answer yet. Were it served in the same step, a caller
  // that asks again each time would keep the step from returning.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0]);
  EXPECT_FALSE(answers[1]);
  gateway->step();
  EXPECT_TRUE(answers[1]);
}

TEST_F(GatewayTest, EndingTheGatewayAnswersPendingAndQueuedRequests) {
  const app::RequestId work = submit("r", "work");
  gateway->step();
  // At the end one request is started and another is still queued, with a cancel waiting for the
  // first. Both get the same answer, so the waiting cancel does not turn the first into a
  // cancelled one.
  submit("r", "show");
  ASSERT_TRUE(submitter->cancel(work));
  gateway.reset();
  const json abandoned = failure("varn.operation_abandoned", "the application ended before the operation finished");
  EXPECT_EQ(answers[0], abandoned);
  EXPECT_EQ(answers[1], abandoned);
  EXPECT_TRUE(app.runs.empty()) << "queued requests are not performed on the way out";

  // Later submissions are refused, and their replies never run.
  bool called = false;
  // The refusal comes back as the return value only. A caller that waits for its reply without
  // checking this would wait for ever.
  auto refused = submitter->submit({"r", "show", {}, [&](json) { called = true; }});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the application has ended");
  EXPECT_FALSE(called);
}

TEST_F(GatewayTest, AFullQueueRefusesWithoutCallingTheReply) {
  // Eight is the size given to the queue in make_gateway. No step runs in between, so the ninth
  // request finds it full.
  for (int i = 0; i < 8; ++i) {
    submit("r", "show");
  }
  bool called = false;
  auto refused = submitter->submit({"r", "show", {}, [&](json) { called = true; }});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the application's request queue is full; try again");
  // A single step serves all eight waiting requests, and the refused one is not among them.
  gateway->step();
  EXPECT_FALSE(called);
  EXPECT_EQ(answer_order.size(), 8u);
}

TEST_F(GatewayTest, WithoutADocumentEveryRequestIsRefused) {
  make_gateway(nullptr);
  submit("r", "show");
  std::optional<json> described;
  // Describing needs a document as well, because the catalogue is built from one, so it is refused
  // in the same way.
  ASSERT_TRUE(submitter->describe([&](json outcome) { described = std::move(outcome); }));
  gateway->step();
  const json refused = failure("varn.no_document", "the application has no shared document open");
  EXPECT_EQ(answers[0], refused);
  EXPECT_EQ(described, refused);
  EXPECT_TRUE(app.runs.empty());
}

TEST_F(GatewayTest, DescribeListsTheCurrentCatalogue) {
  std::optional<json> described;
  ASSERT_TRUE(submitter->describe([&](json outcome) { described = std::move(outcome); }));
  gateway->step();
  ASSERT_TRUE(described);
  EXPECT_EQ((*described)["ok"], true);
  const json& resources = (*described)["result"];
  ASSERT_EQ(resources.size(), 1u);
  EXPECT_EQ(resources[0]["id"], "r");
  // Actions are listed in the order they were added to the resource.
  ASSERT_EQ(resources[0]["actions"].size(), 6u);
  EXPECT_EQ(resources[0]["actions"][2]["id"], "work");
  // The kind is written as a number, and 1 is what an action declared Background gives.
  EXPECT_EQ(resources[0]["actions"][2]["operation_kind"], 1);
  // An unavailable action is still listed and only marked, so a caller can see that it exists.
  EXPECT_EQ(resources[0]["actions"][5]["available"], false);
}

}  // namespace
}  // namespace varn_ui::launch
