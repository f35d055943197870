// A RemoteAction from the window: through the action host into the document.
#include <gtest/gtest.h>

#include "platform/ui/action_host/action_host.hpp"
#include "remote/actions/action_context.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/actions/registration.hpp"
#include "remote/doc/connection_document.hpp"

namespace remote::actions {
namespace {

using varn_ui::action_host::LogRecord;

// Runs actions through a real ActionHost into a real document, and keeps every record the host
// logs so that tests can count them.
struct DispatchFixture : testing::Test {
  // The host works through a pointer to this registry, so the action type has to be registered for
  // a dispatch to succeed.
  DispatchFixture() {
    EXPECT_TRUE(register_remote_action(registry));
    host.set_registry(&registry);
  }

  std::expected<void, varn_actions::ActionError> dispatch(const RemoteAction& action) {
    return host.dispatch(document, std::string(kActionTypeName), action, action_context(action));
  }

  // Reloads the connections from the document on every call, so the result shows the state after
  // the latest dispatch. It is a copy, and empty once the connection has been deleted.
  std::optional<doc::ConnectionProfile> stored(const varn_base::Uuid& id) {
    for (auto& p : doc::load_connections(document)) {
      if (p.id == id)
        return p;
    }
    return std::nullopt;
  }

  // The registry and log are declared before the host that uses them, so they are destroyed after
  // it.
  varn_actions::registry::Registry registry;
  std::vector<LogRecord> log;
  varn_ui::action_host::ActionHost host{[this](const LogRecord& record) { log.push_back(record); }};
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  const varn_base::Uuid id = varn_base::Uuid::generate_v4();
};

// The steps build on one another: a single connection is created, marked, updated, renamed and
// deleted under the same id.
TEST_F(DispatchFixture, EachRemoteActionChangesTheDocument) {
  UpsertConnection upsert{
      id, "Box", "example.org", 22, "me", doc::ConnectionKind::Ssh, doc::AuthMethod::PublicKey, "lab"};
  ASSERT_TRUE(dispatch(upsert));
  auto p = stored(id);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "Box");
  EXPECT_EQ(p->auth, doc::AuthMethod::PublicKey);
  EXPECT_FALSE(p->favorite);
  EXPECT_EQ(p->last_used, "Never");
  EXPECT_EQ(p->presence, doc::Presence::Unknown);
  EXPECT_EQ(host.transport().last_context()->label, "Upsert connection");

  ASSERT_TRUE(dispatch(SetFavorite{id, true}));
  EXPECT_TRUE(stored(id)->favorite);
  EXPECT_EQ(host.transport().last_context()->label, "Set favorite");

  upsert.host = "example.net";
  // The id is already stored, so this updates the connection instead of adding another.
  ASSERT_TRUE(dispatch(upsert));
  EXPECT_EQ(stored(id)->host, "example.net");
  EXPECT_TRUE(stored(id)->favorite) << "an upsert keeps the stored favourite flag";

  ASSERT_TRUE(dispatch(RenameConnection{id, "Renamed"}));
  EXPECT_EQ(stored(id)->name, "Renamed");

  ASSERT_TRUE(dispatch(DeleteConnection{id}));
  EXPECT_FALSE(stored(id));
  EXPECT_TRUE(log.empty());
}

// Nothing is stored under the id, yet all three succeed, and the rename does not create a
// connection as a side effect. An action that arrives after a deletion is therefore harmless.
TEST_F(DispatchFixture, ActionsOnAMissingConnectionSucceedWithoutChangingIt) {
  ASSERT_TRUE(dispatch(RenameConnection{id, "ghost"}));
  ASSERT_TRUE(dispatch(SetFavorite{id, true}));
  ASSERT_TRUE(dispatch(DeleteConnection{id}));
  EXPECT_TRUE(doc::load_connections(document).empty());
  EXPECT_TRUE(log.empty());
}

TEST_F(DispatchFixture, AFailedDispatchLeavesTheDocumentAndWarnsOnce) {
  ASSERT_TRUE(dispatch(
      UpsertConnection{id, "Box", "h", 22, "", doc::ConnectionKind::Ssh, doc::AuthMethod::Password, ""}));
  // The heads identify the document's current state, so equal heads afterwards show that nothing
  // was written, which is stronger than comparing single fields.
  const auto heads = document.heads();
  varn_actions::registry::Registry empty;
  // Swapping in a registry without the action type makes the next dispatch fail, although the
  // action itself is valid.
  host.set_registry(&empty);
  auto outcome = dispatch(SetFavorite{id, true});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(document.heads(), heads);
  EXPECT_FALSE(stored(id)->favorite);
  // The earlier upsert used the same log, so a count of one also shows that success logs nothing.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].message, "action dispatch failed");
  EXPECT_EQ(log[0].error, outcome.error().display());
}

TEST_F(DispatchFixture, ATypedPayloadThatDoesNotDecodeIsRefusedBeforeAnythingIsApplied) {
  const auto heads = document.heads();
  // Goes in as raw JSON, because a typed SetFavorite could not hold "x" as its id. The type name
  // is known, so it is the payload that gets refused.
  auto outcome = host.dispatch_encoded(document, "remote.action",
                                       std::string(R"({"SetFavorite":{"id":"x"}})"), std::nullopt);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, varn_actions::ActionError::Code::invalid_payload);
  EXPECT_EQ(document.heads(), heads);
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace remote::actions
