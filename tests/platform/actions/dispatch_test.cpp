// The registry, the executor and the outside-caller gateway, with a small typed action that
// writes one key of the document.
#include <gtest/gtest.h>

#include "platform/actions/executor.hpp"
#include "platform/actions/gateway.hpp"
#include "platform/actions/registry.hpp"
#include "platform/doc/document.hpp"

namespace varn_actions {
namespace {

using resource::ActionSpec;
using resource::OperationKind;
using resource::Resource;

// "note": payload is the text to store under root key "note"; "!" is not a valid payload.
// The apply step writes two keys, so a dispatch that is not one change would show; "fail"
// fails before writing anything, "half" after writing the note.
registry::Registry note_registry() {
  registry::Registry registry;
  // The helper returns a value, so gtest's ASSERT macros cannot be used in it; a failed
  // registration is recorded and the test goes on.
  EXPECT_TRUE(registry.register_typed<std::string>(
      "note", {.decode = [](std::string_view payload) -> std::expected<std::string, std::string> {
                 // Decoding fails before there is a value to apply, which the executor reports as
                 // invalid_payload rather than apply_failed.
                 if (payload == "!")
                   return std::unexpected(std::string("bad note"));
                 // The payload is only a view, so the decoded value takes its own copy of the
                 // text.
                 return std::string(payload);
               },
               .apply = [](varn_doc::Document& document,
                           const std::string& text) -> std::expected<void, std::string> {
                 if (text == "fail")
                   return std::unexpected(std::string("refused"));
                 if (auto put = document.put(varn_doc::ObjId::root(), "note", text); !put)
                   return put;
                 // By now the note already reads "half". Failing here, between the two writes, is
                 // what lets a test see whether the first one is taken back.
                 if (text == "half")
                   return std::unexpected(std::string("refused halfway"));
                 return document.put(varn_doc::ObjId::root(), "count", std::int64_t{1});
               }}));
  // An operation type only maps a payload to its kind and has no apply step. That is why
  // dispatching "op" through the executor ends in unknown_type.
  EXPECT_TRUE(registry.register_operation_type(
      "op", [](std::string_view payload) -> std::expected<OperationKind, std::string> {
        if (payload == "view")
          return OperationKind::View;
        if (payload == "background")
          return OperationKind::Background;
        // Any payload other than the two above lands here; the tests use "?" and expect
        // invalid_payload.
        return std::unexpected(std::string("unknown op"));
      }));
  return registry;
}

// Gives nothing when the key is absent, when it holds something other than a scalar, or when the
// scalar is not a string, so comparing with a text also checks the stored type.
std::optional<std::string> note(const varn_doc::Document& document) {
  auto value = document.get(varn_doc::ObjId::root(), "note");
  if (!value)
    return std::nullopt;
  const auto* scalar = std::get_if<varn_doc::Scalar>(&*value);
  const auto* text = scalar != nullptr ? std::get_if<std::string>(scalar) : nullptr;
  // The pointer leads into the local value, so the text is copied out before that value goes away.
  return text != nullptr ? std::optional(*text) : std::nullopt;
}

TEST(Registry, RefusesASecondRegistrationOfOneName) {
  auto registry = note_registry();
  EXPECT_FALSE(registry.register_typed<std::string>("note", {}));
  // This check crosses the two kinds: a name held by a typed action is expected to be refused for
  // an operation as well.
  EXPECT_FALSE(registry.register_operation_type("note", {}));
  EXPECT_FALSE(registry.register_operation_type("op", {}));
}

TEST(Executor, AppliesATypedActionAsOneChangeAndKeepsTheContext) {
  auto registry = note_registry();
  auto document = varn_doc::Document::with_random_actor();
  executor::LocalTransport transport;
  const context::ActionContext context{"io.test", "Test", "Write note"};
  ASSERT_TRUE(executor::dispatch_by_with_context(registry, document, {"note", "hello"}, transport, context));
  EXPECT_EQ(note(document), "hello");
  EXPECT_EQ(document.changes().size(), 1u) << "both writes of the action are one change";
  EXPECT_EQ(transport.last_context(), context);
  ASSERT_TRUE(executor::dispatch_by(registry, document, {"note", "again"}, transport));
  // A dispatch without a context must clear the one recorded before; otherwise this action would
  // appear under "Write note".
  EXPECT_EQ(transport.last_context(), std::nullopt);
}

TEST(Executor, RefusalsLeaveTheDocumentUntouched) {
  auto registry = note_registry();
  auto document = varn_doc::Document::with_random_actor();
  executor::LocalTransport transport;
  // A first successful write gives the refusals something to damage: without it, an unchanged
  // document and an empty one would look alike.
  ASSERT_TRUE(executor::dispatch_by(registry, document, {"note", "kept"}, transport));
  // Heads name the newest changes, so comparing them later also catches a refused action that
  // commits a change without altering the note.
  const auto heads = document.heads();
  struct Case {
    EncodedAction action;
    ActionError::Code code;
  };
  const Case cases[] = {
      {{"unknown", "x"}, ActionError::Code::unknown_type},
      {{"note", "!"}, ActionError::Code::invalid_payload},
      {{"op", "view"}, ActionError::Code::unknown_type},  // operations are not applied to the document
  };
  // All cases run against the same document, so the two checks after the loop cover every refusal
  // at once.
  for (const auto& c : cases) {
    auto outcome = executor::dispatch_by(registry, document, c.action, transport);
    ASSERT_FALSE(outcome) << c.action.type_name;
    EXPECT_EQ(outcome.error().code, c.code) << c.action.type_name;
    EXPECT_FALSE(outcome.error().display().empty());
  }
  EXPECT_EQ(document.heads(), heads);
  EXPECT_EQ(note(document), "kept");
}

// An action is one change or none: a failing apply step leaves nothing behind, whatever it
// wrote before failing.
TEST(Executor, ApplyFailureIsReportedAndWritesNothing) {
  auto registry = note_registry();
  const std::pair<const char*, const char*> cases[] = {{"fail", "refused"}, {"half", "refused halfway"}};
  for (const auto& [payload, message] : cases) {
    SCOPED_TRACE(payload);
    // Each case gets a fresh document, so the count of changes below is exactly the one made by
    // "kept".
    auto document = varn_doc::Document::with_random_actor();
    executor::LocalTransport transport;
    ASSERT_TRUE(executor::dispatch_by(registry, document, {"note", "kept"}, transport));
    const auto heads = document.heads();
    auto outcome = executor::dispatch_by(registry, document, {"note", payload}, transport);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, ActionError::Code::apply_failed);
    EXPECT_EQ(outcome.error().display(), message);
    // For "half" this is the real test of the rollback: the apply step had overwritten the note
    // before it failed, and the earlier text must be back.
    EXPECT_EQ(note(document), "kept");
    EXPECT_EQ(document.heads(), heads);
    EXPECT_EQ(document.changes().size(), 1u);
    // The rollback must also leave the document usable: the next action has to apply normally, not
    // fail or join the abandoned one.
    ASSERT_TRUE(executor::dispatch_by(registry, document, {"note", "after"}, transport));
    EXPECT_EQ(note(document), "after");
  }
}

// A change the store refuses is made and kept, and the failure says so.
TEST(Executor, AChangeTheStoreRefusedIsReportedAndKept) {
  auto registry = note_registry();
  auto document = varn_doc::Document::with_random_actor();
  executor::LocalTransport transport;
  bool refuse = true;
  std::size_t stored = 0;
  // The sink reads `refuse` by reference, so the test can switch the store from failing to working
  // without installing another sink.
  document.set_change_sink(
      [&](std::span<const varn_doc::StoredChange> changes) -> std::expected<void, std::string> {
        if (refuse) {
          return std::unexpected(std::string("database is locked"));
        }
        // Counted only on acceptance; the refused attempt returned earlier and adds nothing.
        stored += changes.size();
        return {};
      });
  auto outcome = executor::dispatch_by(registry, document, {"note", "pending"}, transport);
  ASSERT_FALSE(outcome);
  // The code is the same as for a failing apply step, although the change was made here. Only the
  // message, with its "applied but not stored yet" prefix, tells the two apart.
  EXPECT_EQ(outcome.error().code, ActionError::Code::apply_failed);
  EXPECT_EQ(outcome.error().display(), "applied but not stored yet: database is locked");
  // Unlike a failing apply step, a failing store does not roll the document back.
  EXPECT_EQ(note(document), "pending");
  EXPECT_TRUE(document.has_unpersisted_changes());
  refuse = false;
  // Persisting again hands the sink the change it refused. The action wrote two keys, yet one
  // change arrives, so `stored` goes from 0 to 1.
  ASSERT_TRUE(document.persist_pending().has_value());
  EXPECT_EQ(stored, 1u);
  EXPECT_FALSE(document.has_unpersisted_changes());
}

TEST(Resource, EnforceOperationTypeChecksTheDeclaredKind) {
  auto registry = note_registry();
  // On a match the action comes back as it was given, ready to be run.
  EXPECT_EQ(resource::enforce_operation_type(registry, {"op", "view"}, OperationKind::View).value(),
            (EncodedAction{"op", "view"}));
  // The payload decodes to View, so a caller that declares Background is contradicted by the
  // registry's own answer.
  EXPECT_EQ(
      resource::enforce_operation_type(registry, {"op", "view"}, OperationKind::Background).error().code,
      ActionError::Code::operation_mismatch);
  EXPECT_EQ(resource::enforce_operation_type(registry, {"op", "?"}, OperationKind::View).error().code,
            ActionError::Code::invalid_payload);
  // "note" is registered, but as a typed action, and so counts as unknown when an operation is
  // looked up.
  EXPECT_EQ(resource::enforce_operation_type(registry, {"note", "x"}, OperationKind::View).error().code,
            ActionError::Code::unknown_type);
}

TEST(Resource, DeriveInputDescribesTheOneTextArgument) {
  // With no argument the schema is still an object, only with no properties, so callers can treat
  // both forms alike.
  const auto none = resource::derive_input(std::nullopt);
  EXPECT_EQ(none["type"], "object");
  EXPECT_TRUE(none["properties"].empty());
  // The three texts are, in order, the property's key, its description and its single example.
  const auto text = resource::derive_input(resource::TextArgument{"value", "New name", "connection name"});
  EXPECT_EQ(text["properties"]["value"]["type"], "string");
  EXPECT_EQ(text["properties"]["value"]["description"], "New name");
  EXPECT_EQ(text["properties"]["value"]["examples"][0], "connection name");
  EXPECT_FALSE(text.contains("required")) << "a missing argument reads as empty text";
}

// A catalogue with one resource of each kind of action.
std::vector<Resource> sample_catalogue() {
  // The tests below find these actions by position, 0 to 4 in the order added, so a new one
  // belongs at the end. "lying" declares Background while its payload decodes to View, and
  // "blocked" carries a payload that would apply if its unavailability were ignored.
  Resource parent{"test.root", "test.list", "Root", {}, {}};
  Resource child =
      Resource{"test.item", "test.item", "Item", {}, {}}
          .with_action(ActionSpec::typed("write", "Write", {"note", "fixed"}))
          .with_action(ActionSpec::typed_from_args(
              "write-arg", "Write argument", {"value", "Text", "some text"},
              [](const params::ActionArgs& args) -> std::expected<EncodedAction, ActionError> {
                // Both a missing and a non-string "value" read as nothing and become the empty
                // text, so this builder never fails.
                return EncodedAction{"note", args.text("value").value_or("")};
              }))
          .with_action(ActionSpec::operation("view", "View", {"op", "view"}, OperationKind::View))
          .with_action(ActionSpec::operation("lying", "Declared background", {"op", "view"},
                                             OperationKind::Background))
          .with_action(ActionSpec::typed("blocked", "Blocked", {"note", "x"})
                           .with_contract({{"network"}})
                           .destructive()
                           .unavailable_because("no_reason", "Cannot now"));
  return {std::move(parent).with_child(std::move(child))};
}

TEST(Gateway, DescribesTheCatalogueForOutsideCallers) {
  const auto described = gateway::describe_catalogue(sample_catalogue());
  ASSERT_EQ(described.size(), 1u);
  // The root resource has no actions of its own; the ones described are on its only child.
  const auto& item = described[0]["children"][0];
  EXPECT_EQ(item["id"], "test.item");
  ASSERT_EQ(item["actions"].size(), 5u);
  EXPECT_EQ(item["actions"][0]["payload"], "typed");
  EXPECT_EQ(item["actions"][0]["type_name"], "note");
  EXPECT_EQ(item["actions"][1]["input"]["properties"]["value"]["type"], "string");
  // The kind is published as a number, here that of a View operation, so renumbering the
  // enumeration would change what outside callers receive.
  EXPECT_EQ(item["actions"][2]["operation_kind"], 2);
  const auto& blocked = item["actions"][4];
  EXPECT_EQ(blocked["available"], false);
  EXPECT_EQ(blocked["unavailable"]["reason_code"], "no_reason");
  EXPECT_EQ(blocked["destructive"], true);
  EXPECT_EQ(blocked["effects"], nlohmann::json::array({"network"}));
}

TEST(Gateway, InvokesTypedActionsOperationsAndRefusesWhatCannotRun) {
  auto registry = note_registry();
  auto document = varn_doc::Document::with_random_actor();
  executor::LocalTransport transport;
  // Records each operation that reaches the runner, so the test can tell a refusal made beforehand
  // from one made too late.
  std::vector<EncodedAction> operations_run;
  auto targets = [&] {
    // Typed actions go to the document through the registry and transport, while operations go to
    // this callback, which answers with the payload it was handed.
    return gateway::InvokeTargets{
        registry, document, transport,
        [&](const EncodedAction& action) -> std::expected<nlohmann::json, ActionError> {
          operations_run.push_back(action);
          return nlohmann::json{{"ran", action.payload}};
        },
        std::nullopt};
  };
  const auto catalogue = sample_catalogue();
  // Leaving out the arguments passes an empty object, the case of a caller who supplies none.
  auto call = [&](std::string_view resource, std::string_view action,
                  nlohmann::json args = nlohmann::json::object()) {
    return gateway::invoke(catalogue, resource, action, params::ActionArgs(std::move(args)), targets());
  };

  EXPECT_EQ(call("test.item", "write").value(), (nlohmann::json{{"applied", "note"}}));
  EXPECT_EQ(note(document), "fixed");
  ASSERT_TRUE(call("test.item", "write-arg", {{"value", "from caller"}}));
  EXPECT_EQ(note(document), "from caller");
  // The note holds "from caller" at this point, so finding it empty afterwards shows that the
  // action ran and wrote, not that it was skipped.
  ASSERT_TRUE(call("test.item", "write-arg"));
  EXPECT_EQ(note(document), "") << "a missing argument is the empty text";

  EXPECT_EQ(call("test.item", "view").value(), (nlohmann::json{{"ran", "view"}}));
  ASSERT_EQ(operations_run.size(), 1u);

  // Taken after the successful writes, so that any later movement can come only from the refusals.
  const auto heads = document.heads();
  // The first two rows fail at different lookups, the resource and then the action within a
  // resource that exists, but share one code.
  const std::tuple<std::string_view, std::string_view, ActionError::Code> refusals[] = {
      {"test.none", "write", ActionError::Code::not_found},
      {"test.item", "none", ActionError::Code::not_found},
      {"test.item", "blocked", ActionError::Code::unavailable},
      {"test.item", "lying", ActionError::Code::operation_mismatch},
  };
  for (const auto& [resource, action, code] : refusals) {
    auto outcome = call(resource, action);
    ASSERT_FALSE(outcome) << action;
    EXPECT_EQ(outcome.error().code, code) << action;
  }
  // The count is still the 1 left by "view"; "lying" would have made it 2 had its kind been
  // checked after running.
  EXPECT_EQ(operations_run.size(), 1u) << "a refused operation never reaches the runner";
  // This covers "blocked", whose payload would otherwise have stored "x" as the note.
  EXPECT_EQ(document.heads(), heads);

  // The refusal's message and reason code are the ones the catalogue gave in unavailable_because,
  // so the caller learns why this action cannot run.
  const auto blocked = gateway::outcome_json(call("test.item", "blocked"));
  EXPECT_EQ(
      blocked,
      (nlohmann::json{
          {"ok", false},
          {"error", {{"code", "unavailable"}, {"message", "Cannot now"}, {"reason_code", "no_reason"}}}}));
  // A success wraps the result as it is, even a bare number, and "ok" tells the two shapes apart.
  EXPECT_EQ(gateway::outcome_json(nlohmann::json(1)), (nlohmann::json{{"ok", true}, {"result", 1}}));
}

}  // namespace
}  // namespace varn_actions
