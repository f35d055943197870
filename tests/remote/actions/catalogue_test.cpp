/*
 * Checks the resource tree that action_resources derives from a connection document and an
 * optional session summary. A test stores profiles through the fixture, asks for the list, finds
 * an entry by its id and compares its labels and availability. It then runs the entry's build
 * function and decodes the encoded payload back into a typed RemoteOperation or RemoteAction, so
 * the comparison covers the encoding as well as the choice of action. The list reflects the
 * document, the session and the environment at the moment it is built, so a test must set these up
 * first.
 */
#include "remote/actions/catalogue.hpp"

#include <gtest/gtest.h>

#include "platform/actions/registry.hpp"
#include "platform/identity/endpoint_id.hpp"
#include "remote/actions/action_json.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/actions/registration.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::actions {
namespace {

using test_support::ScopedEnv;
using varn_actions::EncodedAction;
using varn_actions::params::ActionArgs;
using varn_actions::resource::ActionSpec;
using varn_actions::resource::OperationKind;
using varn_actions::resource::Resource;

// Each call generates a new id, so a test has to keep the returned profile to find its resource
// later. The port is 22 for every kind, VNC and RDP included; no test here compares it.
doc::ConnectionProfile profile(std::string name, doc::ConnectionKind kind, doc::AuthMethod auth,
                               std::string host = "example.org") {
  // Designated initialisers must follow the declaration order of ConnectionProfile, so reordering
  // its members stops this from compiling. Members not named here, such as favorite, keep their
  // defaults.
  return doc::ConnectionProfile{.id = varn_base::Uuid::generate_v4(),
                                .name = std::move(name),
                                .host = std::move(host),
                                .port = 22,
                                .kind = kind,
                                .auth = auth,
                                .last_used = "Never"};
}

// The result refers into resource.actions, so the Resource has to outlive it. That is why the
// tests hold each list in a named local before they look anything up.
const ActionSpec& action(const Resource& resource, std::string_view id) {
  // The last argument is a projection: the search compares each spec's id member with the given
  // text, not the whole spec.
  const auto it = std::ranges::find(resource.actions, id, &ActionSpec::id);
  EXPECT_NE(it, resource.actions.end()) << resource.id << " lacks " << id;
  return *it;
}

// Keeps the order of the actions, so comparing the result with a list checks their order as well
// as which ones are present.
std::vector<std::string> action_ids(const Resource& resource) {
  std::vector<std::string> ids;
  for (const auto& spec : resource.actions)
    ids.push_back(spec.id);
  return ids;
}

// Runs the spec's build function and decodes what it produced. The decoded result is wrapped
// twice, and each value() throws if its wrapper is empty, so a failed build or decode ends the
// test at this point. The default argument is an empty JSON object, which stands for an action
// invoked with no arguments.
RemoteOperation built_operation(const ActionSpec& spec, nlohmann::json args = nlohmann::json::object()) {
  const auto encoded = spec.build(ActionArgs(std::move(args))).value();
  return decode_operation(encoded.type_name, encoded.payload).value().value();
}

// Counterpart of built_operation for actions that change the document. action_from_json receives
// only the payload, so the type name has to be checked separately here, whereas decode_operation
// takes it as a parameter.
RemoteAction built_action(const ActionSpec& spec, nlohmann::json args = nlohmann::json::object()) {
  const auto encoded = spec.build(ActionArgs(std::move(args))).value();
  EXPECT_EQ(encoded.type_name, "remote.action");
  return action_from_json(encoded.payload).value();
}

// GoogleTest constructs a new fixture for each test, so every test starts with a fresh document
// and no stored connections.
struct CatalogueFixture : testing::Test {
  varn_doc::Document document = varn_doc::Document::with_random_actor();

  // Builds the catalogue anew on every call, so changes to the document or the environment show up
  // only in the next list. There is one root resource; connections and the session hang below it
  // as children. It is returned by value and so outlives the local vector it came from.
  Resource list(const std::optional<SessionSummary>& session = std::nullopt) {
    auto resources = action_resources(document, session);
    EXPECT_EQ(resources.size(), 1u);
    return resources.front();
  }
  // Checks that the upsert succeeded and hands the profile back, so a test can store it and keep
  // its generated id in one statement.
  doc::ConnectionProfile store(doc::ConnectionProfile p) {
    EXPECT_TRUE(doc::upsert_connection(document, p));
    return p;
  }
};

TEST_F(CatalogueFixture, AnEmptyDocumentHasTheListWithItsTwoActions) {
  const Resource resource = list();
  EXPECT_EQ(resource.id, "remote.connections");
  EXPECT_EQ(resource.kind, "remote.connection-list");
  EXPECT_EQ(resource.label, "Remote connections");
  EXPECT_TRUE(resource.children.empty());
  EXPECT_EQ(action_ids(resource), (std::vector<std::string>{"open", "new"}));
  EXPECT_EQ(action(resource, "open").label, "Show connections");
  EXPECT_EQ(action(resource, "open").operation_kind, OperationKind::View);
  // The expected side is wrapped in RemoteOperation so that both sides have the same type.
  // Equality then requires the same alternative as well as the same contents.
  EXPECT_EQ(built_operation(action(resource, "open")), RemoteOperation(ShowConnections{}));
  EXPECT_EQ(action(resource, "new").label, "New connection");
  EXPECT_EQ(built_operation(action(resource, "new")), RemoteOperation(NewConnectionForm{}));
}

TEST_F(CatalogueFixture, ConnectionResourcesFollowTheDocument) {
  auto favourite = profile("Build Box", doc::ConnectionKind::Ssh, doc::AuthMethod::Password);
  favourite.favorite = true;
  store(favourite);
  // The name is two spaces rather than empty, so the label has to treat a name made only of
  // whitespace as blank and fall back to the host.
  const auto blank = store(profile("  ", doc::ConnectionKind::Vnc, doc::AuthMethod::Password, "10.0.0.20"));

  const Resource resource = list();
  ASSERT_EQ(resource.children.size(), 2u);
  // One child is SSH and the other VNC, yet both must offer the same five actions in the same
  // order: the kind affects whether an action is available, not whether it is listed.
  for (const Resource& child : resource.children) {
    EXPECT_EQ(child.kind, "remote.connection");
    EXPECT_EQ(action_ids(child),
              (std::vector<std::string>{"open", "connect", "rename", "favorite", "delete"}));
  }
  // Children are looked up by id and not by position, so the test does not depend on how the list
  // orders its connections.
  const Resource& fav =
      *std::ranges::find(resource.children, "remote.connection:" + favourite.id.to_string(), &Resource::id);
  EXPECT_EQ(fav.label, "Build Box");
  EXPECT_EQ(action(fav, "open").label, "Open connection settings");
  EXPECT_EQ(built_operation(action(fav, "open")), RemoteOperation(EditConnection{favourite.id}));
  EXPECT_EQ(action(fav, "favorite").label, "Remove from favourites");
  // The action carries the value to be stored, not a request to flip it. A stored true builds
  // SetFavorite with false, and the unmarked connection further down builds it with true, so
  // applying the same action twice gives the same result.
  EXPECT_EQ(built_action(action(fav, "favorite")), RemoteAction(SetFavorite{favourite.id, false}));
  EXPECT_EQ(action(fav, "delete").label, "Delete connection");
  EXPECT_TRUE(action(fav, "delete").is_destructive);
  EXPECT_EQ(built_action(action(fav, "delete")), RemoteAction(DeleteConnection{favourite.id}));

  const Resource& unnamed =
      *std::ranges::find(resource.children, "remote.connection:" + blank.id.to_string(), &Resource::id);
  EXPECT_EQ(unnamed.label, "10.0.0.20") << "a blank name is labelled by the host";
  EXPECT_EQ(action(unnamed, "favorite").label, "Add to favourites");
  EXPECT_EQ(built_action(action(unnamed, "favorite")), RemoteAction(SetFavorite{blank.id, true}));
}

TEST_F(CatalogueFixture, RenameTakesItsTextArgumentOrTheEmptyText) {
  const auto p = store(profile("Box", doc::ConnectionKind::Ssh, doc::AuthMethod::Password));
  const Resource resource = list();
  const ActionSpec& rename = action(resource.children.at(0), "rename");
  EXPECT_EQ(rename.label, "Rename connection");
  ASSERT_TRUE(rename.argument);
  EXPECT_EQ(*rename.argument, (varn_actions::resource::TextArgument{"value", "New name", "connection name"}));
  // The surrounding spaces survive, so building the action passes the text on as given. Any
  // trimming has to happen elsewhere.
  EXPECT_EQ(built_action(rename, {{"value", "  New  "}}), RemoteAction(RenameConnection{p.id, "  New  "}));
  // With no "value" key in the arguments the build still succeeds and yields an empty name instead
  // of an error.
  EXPECT_EQ(built_action(rename), RemoteAction(RenameConnection{p.id, ""}));
}

// Connect stays listed and buildable in every case; readiness only decides whether the spec
// carries an unavailable reason and how its description ends.
TEST_F(CatalogueFixture, ConnectAvailabilityFollowsReadiness) {
  const auto ssh = store(profile("ssh", doc::ConnectionKind::Ssh, doc::AuthMethod::Password));
  const auto vnc_key = store(profile("vnc", doc::ConnectionKind::Vnc, doc::AuthMethod::PublicKey));
  const auto rdp = store(profile("rdp", doc::ConnectionKind::Rdp, doc::AuthMethod::Password));
  // For this kind the host has to be an endpoint id in text form, so one is derived from a fixed
  // seed. The profile below uses "abc", which does not parse as one and makes the profile invalid.
  const auto varn = store(profile("varn", doc::ConnectionKind::Varn, doc::AuthMethod::DeviceIdentity,
                                  varn_identity::EndpointId::from_secret_seed({4}).to_string()));
  const auto varn_bad =
      store(profile("bad", doc::ConnectionKind::Varn, doc::AuthMethod::DeviceIdentity, "abc"));

  // One profile under one setting of the live-session variable. An empty reason means that Connect
  // must be available, and message is then not looked at.
  struct Expect {
    varn_base::Uuid id;
    bool granted;
    std::optional<std::string> reason;
    std::string message;
  };
  const std::string ssh_text = "SSH is installed, but this build has not been granted live network access.";
  const std::string vnc_text = "VNC is installed, but this build has not been granted live network access.";
  const std::string rdp_text = "RDP profiles are preserved, but this Varn build has no RDP client backend.";
  // The pairs show the order of the checks. The VNC profile with a public key reports the missing
  // capability first, and its unsupported authentication only once access is granted. RDP stays
  // unavailable even when granted. The Varn profiles need no grant, so the bad one reports its
  // invalid host straight away.
  const Expect cases[] = {
      {ssh.id, false, "live_session_capability_required", ssh_text},
      {ssh.id, true, std::nullopt, ""},
      {vnc_key.id, false, "live_session_capability_required", vnc_text},
      {vnc_key.id, true, "invalid_connection_profile", "VNC profiles support password authentication only."},
      {rdp.id, true, "transport_backend_unavailable", rdp_text},
      {varn.id, false, std::nullopt, ""},
      {varn_bad.id, false, "invalid_connection_profile",
       "Varn device node must be an exact certified endpoint id."},
  };
  for (const auto& c : cases) {
    // Must be in place before list() runs, because availability is worked out while the resources
    // are built. It lasts for one iteration, so no case inherits the setting of the one before.
    ScopedEnv env("REMOTE_LIVE_SESSIONS", c.granted ? std::optional<std::string>("") : std::nullopt);
    const Resource resource = list();
    const Resource& child =
        *std::ranges::find(resource.children, "remote.connection:" + c.id.to_string(), &Resource::id);
    const ActionSpec& connect = action(child, "connect");
    SCOPED_TRACE(child.label + (c.granted ? " granted" : " not granted"));
    EXPECT_EQ(connect.label, "Connect");
    EXPECT_EQ(connect.operation_kind, OperationKind::Background);
    EXPECT_EQ(connect.contract->effects, (std::vector<std::string>{"network", "session"}));
    EXPECT_TRUE(connect.description->starts_with("Open a live session to this saved connection. "));
    // Checked for unavailable cases too: the reason does not stop the build function from
    // producing the operation.
    EXPECT_EQ(built_operation(connect), RemoteOperation(Connect{c.id}));
    if (c.reason) {
      // ASSERT rather than EXPECT, because the next lines dereference unavailable.
      ASSERT_TRUE(connect.unavailable);
      EXPECT_EQ(connect.unavailable->reason_code, *c.reason);
      EXPECT_EQ(connect.unavailable->message, c.message);
    } else {
      EXPECT_FALSE(connect.unavailable);
      EXPECT_EQ(*connect.description,
                "Open a live session to this saved connection. This transport is ready to connect.");
    }
  }
}

// Walks through the states of a session. Disconnect and send-text are offered in all of them,
// while a host-key action appears only for the problem it can resolve.
TEST_F(CatalogueFixture, SessionResourceActionsFollowTheSessionFacts) {
  const auto p = store(profile("Box", doc::ConnectionKind::Ssh, doc::AuthMethod::Password));
  const ssh::HostKeyIdentity observed{"ssh-ed25519", "SHA256:observed"};
  const ssh::HostKeyIdentity expected{"ssh-ed25519", "SHA256:expected"};
  struct Case {
    const char* why;
    bool connected;
    std::optional<ssh::HostKeyProblem> problem;
    std::vector<std::string> actions;
  };
  // A key awaiting trust offers trust-host-key, and a changed key offers forget-host-key but not
  // trust. An unavailable store offers neither, so that problem alone adds no action.
  const Case cases[] = {
      {"connecting", false, std::nullopt, {"disconnect", "send-text"}},
      {"connected", true, std::nullopt, {"disconnect", "send-text"}},
      {"awaiting trust",
       false,
       ssh::HostKeyProblem{ssh::HostKeyProblem::NeedsTrust{observed}},
       {"disconnect", "send-text", "trust-host-key"}},
      {"changed key",
       false,
       ssh::HostKeyProblem{ssh::HostKeyProblem::Changed{expected, observed}},
       {"disconnect", "send-text", "forget-host-key"}},
      {"store unavailable",
       false,
       ssh::HostKeyProblem{ssh::HostKeyProblem::StoreUnavailable{"bad mode"}},
       {"disconnect", "send-text"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Resource resource = list(SessionSummary{p.id, "Box", c.connected, c.problem});
    ASSERT_EQ(resource.children.size(), 2u);
    // The session comes after the connections in the children. With one stored profile that makes
    // two children, the last of them the session.
    const Resource& session = resource.children.back();
    EXPECT_EQ(session.id, "remote.session:" + p.id.to_string());
    EXPECT_EQ(session.kind, "remote.session");
    EXPECT_EQ(session.label, "Box session");
    EXPECT_EQ(action_ids(session), c.actions);

    EXPECT_EQ(action(session, "disconnect").label, "Disconnect session");
    // Session operations are addressed by the connection's id; the summary has no separate session
    // id.
    EXPECT_EQ(built_operation(action(session, "disconnect")), RemoteOperation(Disconnect{p.id}));
    const ActionSpec& send = action(session, "send-text");
    EXPECT_EQ(send.contract->effects, (std::vector<std::string>{"remote-input", "session"}));
    EXPECT_EQ(send.argument->name, "text");
    EXPECT_EQ(send.argument->description, "Text to deliver to the connected SSH terminal");
    EXPECT_EQ(send.argument->hint, "command or text");
    // The trailing newline must arrive unchanged, since in a terminal it is what submits the
    // command.
    EXPECT_EQ(built_operation(send, {{"text", "ls\n"}}), RemoteOperation(SendText{p.id, "ls\n"}));
    EXPECT_EQ(built_operation(send), RemoteOperation(SendText{p.id, ""}));
    // When there is no connection, send-text stays in the list but carries a reason, so it can be
    // shown as disabled instead of disappearing.
    if (c.connected) {
      EXPECT_FALSE(send.unavailable);
    } else {
      ASSERT_TRUE(send.unavailable);
      EXPECT_EQ(send.unavailable->reason_code, "terminal_not_connected");
      EXPECT_EQ(send.unavailable->message, "Text input requires a connected SSH terminal");
    }
  }

  const Resource trusting = list(
      SessionSummary{p.id, "Box", false, ssh::HostKeyProblem{ssh::HostKeyProblem::NeedsTrust{observed}}});
  const ActionSpec& trust = action(trusting.children.back(), "trust-host-key");
  EXPECT_EQ(trust.label, "Trust SSH host key");
  EXPECT_EQ(
      *trust.description,
      "Explicitly trust ssh-ed25519 SHA256:observed for this device only after out-of-band verification.");
  EXPECT_EQ(trust.contract->effects, (std::vector<std::string>{"ssh", "host-key", "device-private"}));
  // The operation carries the observed key and not just the connection, which ties the approval to
  // the very key named in the description.
  EXPECT_EQ(built_operation(trust), RemoteOperation(TrustSshHostKey{p.id, observed}));

  const Resource forgetting = list(SessionSummary{
      p.id, "Box", false, ssh::HostKeyProblem{ssh::HostKeyProblem::Changed{expected, observed}}});
  const ActionSpec& forget = action(forgetting.children.back(), "forget-host-key");
  EXPECT_EQ(forget.label, "Forget SSH host key");
  EXPECT_EQ(*forget.description,
            "Remove this device's stale SSH host-key pin; reconnect to inspect a replacement key.");
  // Unlike trusting, forgetting names only the connection: neither the expected nor the observed
  // key travels with the operation.
  EXPECT_EQ(built_operation(forget), RemoteOperation(ForgetSshHostKey{p.id}));
}

TEST_F(CatalogueFixture, OperationsBuiltFromArgumentsPassTheKindCheck) {
  varn_actions::registry::Registry registry;
  // Registration has to come first, because enforce_operation_type works from the registry passed
  // to it.
  ASSERT_TRUE(register_remote_operation(registry));
  const auto p = store(profile("Box", doc::ConnectionKind::Ssh, doc::AuthMethod::Password));
  // The child is copied out of a temporary list. Binding a reference here instead would leave it
  // dangling once the statement ends.
  const Resource session = list(SessionSummary{p.id, "Box", true, std::nullopt}).children.back();
  const ActionSpec& send = action(session, "send-text");
  auto built = send.build(ActionArgs(nlohmann::json{{"text", "x"}})).value();
  EXPECT_TRUE(varn_actions::resource::enforce_operation_type(registry, built, *send.operation_kind));
  // The same encoded operation passes with the kind its own spec declares and is refused as a
  // View, so a spec cannot present an operation under a milder kind than the registered one.
  EXPECT_FALSE(varn_actions::resource::enforce_operation_type(registry, built, OperationKind::View));
}

}  // namespace
}  // namespace remote::actions
