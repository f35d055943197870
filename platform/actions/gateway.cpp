/*
 * Renders the resource tree as JSON and runs one action picked from it by id. An invocation passes
 * through lookup, the availability check and payload building, and the first failure returns as an
 * ActionError before anything runs. The spec's operation_kind then decides the path: when set, the
 * action goes to the application's runner; when absent, it goes through the registry and the
 * transport to the document. The tree is only read, so one catalogue can serve many calls.
 */
#include "platform/actions/gateway.hpp"

namespace varn_actions::gateway {
namespace {

using resource::ActionSpec;
using resource::Resource;

nlohmann::json describe_action(const ActionSpec& spec) {
  nlohmann::json action = {{"id", spec.id}, {"label", spec.label}};
  if (spec.description)
    action["description"] = *spec.description;
  action["input"] = resource::derive_input(spec.argument);
  if (spec.operation_kind) {
    action["payload"] = "operation";
    // Sent as its number, so Background goes out as 1 and View as 2; renumbering the enum changes
    // the JSON callers read.
    action["operation_kind"] = static_cast<int>(*spec.operation_kind);
  } else {
    action["payload"] = "typed";
  }
  // Only a fixed payload can name its type here. A factory's type is known once it has run with
  // arguments, so the key is left out for it.
  if (const auto* fixed = std::get_if<EncodedAction>(&spec.payload)) {
    action["type_name"] = fixed->type_name;
  }
  if (spec.contract)
    action["effects"] = spec.contract->effects;
  action["destructive"] = spec.is_destructive;
  action["available"] = spec.available();
  if (spec.unavailable) {
    action["unavailable"] = {{"reason_code", spec.unavailable->reason_code},
                             {"message", spec.unavailable->message}};
  }
  return action;
}

nlohmann::json describe_resource(const Resource& resource) {
  // An explicit array makes a resource without actions show [] instead of null.
  nlohmann::json actions = nlohmann::json::array();
  for (const auto& spec : resource.actions)
    actions.push_back(describe_action(spec));
  nlohmann::json children = nlohmann::json::array();
  for (const auto& child : resource.children)
    children.push_back(describe_resource(child));
  return {{"id", resource.id},
          {"kind", resource.kind},
          {"label", resource.label},
          {"actions", std::move(actions)},
          {"children", std::move(children)}};
}

// Depth-first search that tests a resource before its children, so the first match in that order
// wins when ids repeat. The result points into the caller's tree and must not outlive it; nullptr
// means no match.
const Resource* find_resource(const std::vector<Resource>& resources, std::string_view id) {
  for (const auto& resource : resources) {
    if (resource.id == id)
      return &resource;
    if (const auto* found = find_resource(resource.children, id))
      return found;
  }
  return nullptr;
}

ActionError not_found(std::string message) {
  return {ActionError::Code::not_found, std::move(message), {}};
}

}  // namespace

nlohmann::json describe_catalogue(const std::vector<Resource>& resources) {
  nlohmann::json described = nlohmann::json::array();
  for (const auto& resource : resources)
    described.push_back(describe_resource(resource));
  return described;
}

std::expected<nlohmann::json, ActionError> invoke(const std::vector<Resource>& resources,
                                                  std::string_view resource_id, std::string_view action_id,
                                                  const params::ActionArgs& args, InvokeTargets targets) {
  const Resource* resource = find_resource(resources, resource_id);
  if (resource == nullptr) {
    return std::unexpected(not_found("no resource \"" + std::string(resource_id) + "\""));
  }
  // Looks at this resource's own actions only; an action of a child has to be invoked with the
  // child's id.
  const auto spec = std::ranges::find(resource->actions, action_id, &ActionSpec::id);
  if (spec == resource->actions.end()) {
    return std::unexpected(
        not_found("resource \"" + resource->id + "\" has no action \"" + std::string(action_id) + "\""));
  }
  // Tested before build, so no factory runs for a refused action.
  if (spec->unavailable) {
    return std::unexpected(ActionError{ActionError::Code::unavailable, spec->unavailable->message,
                                       spec->unavailable->reason_code});
  }
  auto action = spec->build(args);
  if (!action) {
    return std::unexpected(std::move(action.error()));
  }
  if (spec->operation_kind) {
    // The action is moved away here, which works because every path in this branch returns before
    // the typed code below reads it.
    auto checked =
        resource::enforce_operation_type(targets.registry, std::move(*action), *spec->operation_kind);
    if (!checked) {
      return std::unexpected(std::move(checked.error()));
    }
    // Calling an empty std::function would throw, so a missing runner becomes an internal error.
    if (!targets.run_operation) {
      return std::unexpected(ActionError{ActionError::Code::internal, "no operation runner", {}});
    }
    return targets.run_operation(*checked);
  }
  // Without a context the transport receives a null pointer, not an empty context.
  auto applied = targets.context
                     ? executor::dispatch_by_with_context(targets.registry, targets.document, *action,
                                                          targets.transport, *targets.context)
                     : executor::dispatch_by(targets.registry, targets.document, *action, targets.transport);
  if (!applied) {
    return std::unexpected(std::move(applied.error()));
  }
  return nlohmann::json{{"applied", action->type_name}};
}

nlohmann::json outcome_json(const std::expected<nlohmann::json, ActionError>& outcome) {
  if (outcome) {
    return {{"ok", true}, {"result", *outcome}};
  }
  nlohmann::json error = {{"code", code_name(outcome.error().code)}, {"message", outcome.error().display()}};
  // The key appears only when there is a code, so callers must test for it.
  if (!outcome.error().reason_code.empty())
    error["reason_code"] = outcome.error().reason_code;
  return {{"ok", false}, {"error", std::move(error)}};
}

}  // namespace varn_actions::gateway
