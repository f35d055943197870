/*
 * Keeps two maps keyed by type name, one for typed actions and one for operations, and answers
 * lookups from them. Both ways of registering check both maps, so a name belongs to at most one of
 * them. A lookup finds the stored function, runs it on the payload text and turns its plain string
 * error into an ActionError.
 */
#include "platform/actions/registry.hpp"

namespace varn_actions::registry {
namespace {

ActionError already_registered(const std::string& type_name) {
  return {ActionError::Code::internal, "action type \"" + type_name + "\" is already registered", {}};
}

ActionError unknown_type(const std::string& type_name) {
  return {ActionError::Code::unknown_type, "no handler for action type \"" + type_name + "\"", {}};
}

}  // namespace

std::expected<void, ActionError> Registry::add_typed(std::string type_name, Prepare prepare) {
  if (typed_.contains(type_name) || operations_.contains(type_name)) {
    return std::unexpected(already_registered(type_name));
  }
  // Reached only for a new name: emplace on a taken key would keep the old entry and report
  // nothing to the caller.
  typed_.emplace(std::move(type_name), std::move(prepare));
  return {};
}

std::expected<void, ActionError> Registry::register_operation_type(std::string type_name,
                                                                   OperationKindOf kind_of) {
  if (typed_.contains(type_name) || operations_.contains(type_name)) {
    return std::unexpected(already_registered(type_name));
  }
  operations_.emplace(std::move(type_name), std::move(kind_of));
  return {};
}

std::expected<PreparedAction, ActionError> Registry::prepare(const EncodedAction& action) const {
  // Searches typed actions only, so the name of an operation ends as unknown_type here.
  const auto it = typed_.find(action.type_name);
  if (it == typed_.end()) {
    return std::unexpected(unknown_type(action.type_name));
  }
  // Runs the decoder now; the returned function holds the decoded value and the apply step, and
  // waits for a document.
  auto prepared = it->second(action.payload);
  if (!prepared) {
    return std::unexpected(ActionError{ActionError::Code::invalid_payload,
                                       "invalid " + action.type_name + " payload: " + prepared.error(),
                                       {}});
  }
  return std::move(*prepared);
}

std::expected<resource::OperationKind, ActionError> Registry::operation_kind(
    const EncodedAction& action) const {
  const auto it = operations_.find(action.type_name);
  if (it == operations_.end()) {
    return std::unexpected(unknown_type(action.type_name));
  }
  // The kind is worked out from the payload, so one type name may give different kinds for
  // different payloads.
  auto kind = it->second(action.payload);
  if (!kind) {
    return std::unexpected(ActionError{
        ActionError::Code::invalid_payload, "invalid " + action.type_name + " payload: " + kind.error(), {}});
  }
  return *kind;
}

}  // namespace varn_actions::registry
