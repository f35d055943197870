#pragma once
// The catalogue an application publishes: a tree of resources, each with ordered action
// specifications that say what can be done, how it is described to a caller, what it affects,
// and whether it can run now.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/actions/action_args.hpp"
#include "platform/actions/action_error.hpp"
#include "platform/actions/encoded_action.hpp"

namespace varn_actions::registry {
class Registry;
}

namespace varn_actions::resource {

// Operations are performed by the application's runner, not applied to the document.
enum class OperationKind : std::uint8_t { Background = 1, View = 2 };

struct TextArgument {
  std::string name;
  std::string description;
  std::string hint;

  friend bool operator==(const TextArgument&, const TextArgument&) = default;
};

struct Contract {
  std::vector<std::string> effects;

  friend bool operator==(const Contract&, const Contract&) = default;
};

struct Unavailable {
  std::string reason_code;
  std::string message;

  friend bool operator==(const Unavailable&, const Unavailable&) = default;
};

// Builds the encoded action from the invocation's arguments.
using PayloadFactory = std::function<std::expected<EncodedAction, ActionError>(const params::ActionArgs&)>;

struct ActionSpec {
  std::string id;
  std::string label;
  std::optional<std::string> description;
  std::optional<TextArgument> argument;
  std::variant<EncodedAction, PayloadFactory> payload;
  std::optional<OperationKind> operation_kind;  // set for operation payloads, absent for typed ones
  std::optional<Contract> contract;
  bool is_destructive = false;
  std::optional<Unavailable> unavailable;

  // A typed action applied to the document, and an operation run by the application.
  static ActionSpec typed(std::string id, std::string label, EncodedAction action);
  static ActionSpec typed_from_args(std::string id, std::string label, TextArgument argument,
                                    PayloadFactory factory);
  static ActionSpec operation(std::string id, std::string label, EncodedAction action, OperationKind kind);
  static ActionSpec operation_from_args(std::string id, std::string label, TextArgument argument,
                                        PayloadFactory factory, OperationKind kind);

  ActionSpec with_description(std::string text) &&;
  ActionSpec with_contract(Contract contract) &&;
  ActionSpec destructive() &&;
  ActionSpec unavailable_because(std::string reason_code, std::string message) &&;

  bool available() const { return !unavailable.has_value(); }
  // The encoded action for an invocation: the fixed payload, or the factory's result.
  std::expected<EncodedAction, ActionError> build(const params::ActionArgs& args) const;
};

struct Resource {
  std::string id;
  std::string kind;
  std::string label;
  std::vector<ActionSpec> actions;
  std::vector<Resource> children;

  Resource with_action(ActionSpec spec) &&;
  Resource with_child(Resource child) &&;
};

// The JSON Schema of an action's input: an object with the one optional text argument, or
// with no properties when the action takes none.
nlohmann::json derive_input(const std::optional<TextArgument>& argument);

// Accepts an operation built from arguments only when the registered operation type reports
// the declared kind for it; anything else is refused and nothing runs.
std::expected<EncodedAction, ActionError> enforce_operation_type(const registry::Registry& registry,
                                                                 EncodedAction action,
                                                                 OperationKind declared);

}  // namespace varn_actions::resource
