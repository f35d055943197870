/*
 * Pairs the JSON form of actions and operations with the type name that tells the framework which
 * handler should read it.
 */
#include "remote/actions/encoding.hpp"

#include "remote/actions/action_json.hpp"

namespace remote::actions {

std::expected<varn_actions::EncodedAction, std::string> encode_action(const RemoteAction& action) {
  auto json = action_to_json(action);
  if (!json) {
    return std::unexpected(std::move(json.error()));
  }
  return varn_actions::EncodedAction{std::string(kActionTypeName), std::move(*json)};
}

varn_actions::EncodedAction encode_operation(const RemoteOperation& operation) {
  // The type name is kept even when the JSON is missing, so the payload still reaches the
  // operation decoder and is refused there.
  return varn_actions::EncodedAction{std::string(kOperationTypeName),
                                     operation_to_json(operation).value_or("")};
}

std::optional<std::expected<RemoteOperation, std::string>> decode_operation(std::string_view type_name,
                                                                            std::string_view payload) {
  if (type_name != kOperationTypeName) {
    return std::nullopt;
  }
  return operation_from_json(payload);
}

// Returns the bare JSON without the type name that encode_action adds.
std::expected<std::string, std::string> to_action_payload(const RemoteAction& action) {
  return action_to_json(action);
}

}  // namespace remote::actions
