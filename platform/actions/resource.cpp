/*
 * Builds action specifications and resource trees, and turns a specification into an encoded
 * action or an input schema. The factory functions fill in the payload, then the chained setters
 * add optional details and hand the object on by move. At invocation, build yields the encoded
 * action, and for an operation enforce_operation_type then compares its real kind with the
 * declared one.
 */
#include "platform/actions/resource.hpp"

#include "platform/actions/registry.hpp"

namespace varn_actions::resource {

// Leaves operation_kind unset, which is what marks the specification as typed when it is invoked.
ActionSpec ActionSpec::typed(std::string id, std::string label, EncodedAction action) {
  ActionSpec spec;
  spec.id = std::move(id);
  spec.label = std::move(label);
  spec.payload = std::move(action);
  return spec;
}

ActionSpec ActionSpec::typed_from_args(std::string id, std::string label, TextArgument argument,
                                       PayloadFactory factory) {
  ActionSpec spec;
  spec.id = std::move(id);
  spec.label = std::move(label);
  spec.argument = std::move(argument);
  spec.payload = std::move(factory);
  return spec;
}

// Same fixed payload as a typed action; the kind added here is what routes it to the runner.
ActionSpec ActionSpec::operation(std::string id, std::string label, EncodedAction action,
                                 OperationKind kind) {
  ActionSpec spec = typed(std::move(id), std::move(label), std::move(action));
  spec.operation_kind = kind;
  return spec;
}

ActionSpec ActionSpec::operation_from_args(std::string id, std::string label, TextArgument argument,
                                           PayloadFactory factory, OperationKind kind) {
  ActionSpec spec = typed_from_args(std::move(id), std::move(label), std::move(argument), std::move(factory));
  spec.operation_kind = kind;
  return spec;
}

// Callable only on an rvalue, so calls chain from a temporary, as in
// typed(...).with_description(...).destructive(). A named specification needs std::move first.
ActionSpec ActionSpec::with_description(std::string text) && {
  description = std::move(text);
  return std::move(*this);
}

ActionSpec ActionSpec::with_contract(Contract new_contract) && {
  contract = std::move(new_contract);
  return std::move(*this);
}

ActionSpec ActionSpec::destructive() && {
  is_destructive = true;
  return std::move(*this);
}

// Having a value here makes available() false; an invocation is then refused with this code and
// message.
ActionSpec ActionSpec::unavailable_because(std::string reason_code, std::string message) && {
  unavailable = Unavailable{std::move(reason_code), std::move(message)};
  return std::move(*this);
}

std::expected<EncodedAction, ActionError> ActionSpec::build(const params::ActionArgs& args) const {
  // A fixed payload ignores the arguments and is returned as a copy, so the specification can be
  // built again.
  if (const auto* fixed = std::get_if<EncodedAction>(&payload)) {
    return *fixed;
  }
  const auto& factory = std::get<PayloadFactory>(payload);
  // A default-constructed factory would throw when called, so it is reported as an internal error.
  if (!factory) {
    return std::unexpected(
        ActionError{ActionError::Code::internal, "action " + id + " has no payload factory", {}});
  }
  return factory(args);
}

// Appends, so actions appear in the catalogue in the order they were added.
Resource Resource::with_action(ActionSpec spec) && {
  actions.push_back(std::move(spec));
  return std::move(*this);
}

Resource Resource::with_child(Resource child) && {
  children.push_back(std::move(child));
  return std::move(*this);
}

nlohmann::json derive_input(const std::optional<TextArgument>& argument) {
  // The empty object is explicit so that "properties" is {} rather than null when there is no
  // argument.
  nlohmann::json schema = {
      {"type", "object"}, {"properties", nlohmann::json::object()}, {"additionalProperties", false}};
  if (argument) {
    // For an argument named "text" this adds properties.text with type string. No "required" list
    // is written, so input without it still matches the schema.
    schema["properties"][argument->name] = {
        {"type", "string"}, {"description", argument->description}, {"examples", {argument->hint}}};
  }
  return schema;
}

std::expected<EncodedAction, ActionError> enforce_operation_type(const registry::Registry& registry,
                                                                 EncodedAction action,
                                                                 OperationKind declared) {
  auto actual = registry.operation_kind(action);
  if (!actual) {
    return std::unexpected(actual.error());
  }
  // If View was declared and the registry reports Background for this payload, the result is
  // operation_mismatch. An unregistered type or unreadable payload has already returned the
  // registry's own error above.
  if (*actual != declared) {
    return std::unexpected(ActionError{ActionError::Code::operation_mismatch,
                                       "operation " + action.type_name + " is not of the declared kind",
                                       {}});
  }
  return action;
}

}  // namespace varn_actions::resource
