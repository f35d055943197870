/*
 * Builds the tree of resources and actions that presents the saved connections and the live
 * session to the action framework. action_resources starts a root list, nests one child for each
 * profile loaded from the document and, when a summary is given, one for the session. Most actions
 * carry their encoded payload from the start; rename and send-text build theirs in a callback from
 * the user's arguments. Changes to the document travel as RemoteAction payloads, navigation and
 * session work as RemoteOperation payloads. Connect and send-text stay listed as unavailable when
 * they cannot run, while host-key actions appear only when the session's problem calls for them.
 */
#include "remote/actions/catalogue.hpp"

#include "remote/actions/encoding.hpp"
#include "remote/doc/connection_document.hpp"
#include "remote/doc/profile_form.hpp"
#include "remote/doc/readiness.hpp"

namespace remote::actions {
namespace {

using varn_actions::ActionError;
using varn_actions::EncodedAction;
using varn_actions::params::ActionArgs;
using varn_actions::resource::ActionSpec;
using varn_actions::resource::Contract;
using varn_actions::resource::OperationKind;
using varn_actions::resource::Resource;
using varn_actions::resource::TextArgument;

// Built-in payloads always encode; a failure would be a fault of this program.
EncodedAction typed_payload(const RemoteAction& action) {
  auto encoded = encode_action(action);
  // On failure the action keeps its type name but gets an empty payload, so building the catalogue
  // never stops here.
  return encoded ? std::move(*encoded) : EncodedAction{std::string(kActionTypeName), ""};
}

// The readiness text goes into the description in every case, so a ready profile is described by
// it too.
ActionSpec connect_spec(const doc::ConnectionProfile& profile) {
  const doc::Readiness readiness = doc::readiness(profile);
  auto spec = ActionSpec::operation("connect", "Connect", encode_operation(Connect{profile.id}),
                                    OperationKind::Background)
                  .with_description("Open a live session to this saved connection. " +
                                    std::string(doc::readiness_text(readiness, profile.kind)))
                  .with_contract(Contract{{"network", "session"}});
  if (readiness == doc::Readiness::Ready) {
    return spec;
  }
  // An invalid profile gets the specific complaint of check_target about its kind, host and auth;
  // the other blocked states have only the general readiness text.
  std::string message = readiness == doc::Readiness::InvalidProfile
                            ? doc::check_target(profile.kind, profile.host, profile.auth).value_or("")
                            : std::string(doc::readiness_text(readiness, profile.kind));
  // The reason code is dereferenced without a test, so readiness_reason_code must return a value
  // for every state except Ready. Keep that true when adding a state.
  return std::move(spec).unavailable_because(std::string(*doc::readiness_reason_code(readiness)),
                                             std::move(message));
}

Resource connection_resource(const doc::ConnectionProfile& profile) {
  const varn_base::Uuid id = profile.id;
  // The callback captures the id by value because it outlives this call and the profile reference.
  auto rename = ActionSpec::typed_from_args(
      "rename", "Rename connection", TextArgument{"value", "New name", "connection name"},
      [id](const ActionArgs& args) -> std::expected<EncodedAction, ActionError> {
        // A missing argument becomes an empty name here; this step does not reject it.
        auto encoded = encode_action(RenameConnection{id, args.text("value").value_or("")});
        if (!encoded) {
          return std::unexpected(
              ActionError{ActionError::Code::internal, "RemoteAction is always serializable", {}});
        }
        return std::move(*encoded);
      });
  // Actions are bound to the profile's id, so a rename does not detach them. The favourite payload
  // holds the opposite of the flag at this moment: a profile with favorite true gets "Remove from
  // favourites" and SetFavorite{id, false}. The value is fixed when the resource is built, not
  // when the action runs.
  return Resource{
      "remote.connection:" + id.to_string(), "remote.connection", doc::display_label(profile), {}, {}}
      .with_action(ActionSpec::operation("open", "Open connection settings",
                                         encode_operation(EditConnection{id}), OperationKind::View))
      .with_action(connect_spec(profile))
      .with_action(std::move(rename))
      .with_action(ActionSpec::typed("favorite",
                                     profile.favorite ? "Remove from favourites" : "Add to favourites",
                                     typed_payload(SetFavorite{id, !profile.favorite})))
      .with_action(ActionSpec::typed("delete", "Delete connection", typed_payload(DeleteConnection{id}))
                       .destructive());
}

ActionSpec send_text_spec(const SessionSummary& session) {
  const varn_base::Uuid id = session.connection_id;
  auto spec = ActionSpec::operation_from_args(
                  "send-text", "Send text to session",
                  TextArgument{"text", "Text to deliver to the connected SSH terminal", "command or text"},
                  [id](const ActionArgs& args) -> std::expected<EncodedAction, ActionError> {
                    // Unlike rename, this has no error path: encode_operation turns a failure into
                    // an empty payload.
                    return encode_operation(SendText{id, args.text("text").value_or("")});
                  },
                  OperationKind::Background)
                  .with_contract(Contract{{"remote-input", "session"}});
  // The action is still listed without a connected terminal, but carries a reason code and a
  // message.
  if (!session.connected_ssh_terminal) {
    return std::move(spec).unavailable_because("terminal_not_connected",
                                               "Text input requires a connected SSH terminal");
  }
  return spec;
}

Resource session_resource(const SessionSummary& session) {
  // The resource and its actions are named by the connection's id, not by a key of the session
  // itself.
  const varn_base::Uuid id = session.connection_id;
  Resource resource =
      Resource{
          "remote.session:" + id.to_string(), "remote.session", session.connection_name + " session", {}, {}}
          .with_action(ActionSpec::operation("disconnect", "Disconnect session",
                                             encode_operation(Disconnect{id}), OperationKind::Background)
                           .with_contract(Contract{{"network", "session"}}))
          .with_action(send_text_spec(session));
  const Contract host_key_contract{{"ssh", "host-key", "device-private"}};
  if (!session.host_key_problem) {
    return resource;
  }
  // The payload contains the very key named in the description, so trust is requested for the key
  // the user was shown and not for whichever key the server offers later.
  if (const auto* needs_trust =
          std::get_if<ssh::HostKeyProblem::NeedsTrust>(&session.host_key_problem->kind)) {
    return std::move(resource).with_action(
        ActionSpec::operation("trust-host-key", "Trust SSH host key",
                              encode_operation(TrustSshHostKey{id, needs_trust->observed}),
                              OperationKind::Background)
            .with_description("Explicitly trust " + needs_trust->observed.algorithm + " " +
                              needs_trust->observed.fingerprint +
                              " for this device only after out-of-band verification.")
            .with_contract(host_key_contract));
  }
  // A changed key gets no trust action. The old pin has to be forgotten first, and a reconnect
  // then shows the replacement; the payload therefore needs only the connection id.
  if (std::holds_alternative<ssh::HostKeyProblem::Changed>(session.host_key_problem->kind)) {
    return std::move(resource).with_action(
        ActionSpec::operation("forget-host-key", "Forget SSH host key",
                              encode_operation(ForgetSshHostKey{id}), OperationKind::Background)
            .with_description(
                "Remove this device's stale SSH host-key pin; reconnect to inspect a replacement key.")
            .with_contract(host_key_contract));
  }
  return resource;
}

}  // namespace

// The result always holds exactly one element, the root list. Connections are its children in the
// order load_connections gives them, and the session, if present, comes last.
std::vector<Resource> action_resources(const varn_doc::Document& document,
                                       const std::optional<SessionSummary>& session) {
  Resource list =
      Resource{"remote.connections", "remote.connection-list", "Remote connections", {}, {}}
          .with_action(ActionSpec::operation("open", "Show connections", encode_operation(ShowConnections{}),
                                             OperationKind::View))
          .with_action(ActionSpec::operation("new", "New connection", encode_operation(NewConnectionForm{}),
                                             OperationKind::View));
  for (const auto& profile : doc::load_connections(document)) {
    list = std::move(list).with_child(connection_resource(profile));
  }
  if (session) {
    list = std::move(list).with_child(session_resource(*session));
  }
  return {std::move(list)};
}

}  // namespace remote::actions
