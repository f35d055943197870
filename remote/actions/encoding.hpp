#pragma once
// RemoteAction and RemoteOperation as the framework carries them: a type name and a payload.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/actions/encoded_action.hpp"
#include "remote/actions/remote_action.hpp"
#include "remote/actions/remote_operation.hpp"

namespace remote::actions {

inline constexpr std::string_view kActionTypeName = "remote.action";
inline constexpr std::string_view kOperationTypeName = "remote.operation";

std::expected<varn_actions::EncodedAction, std::string> encode_action(const RemoteAction& action);

// Never fails: an operation that cannot be encoded gets an empty payload, which then fails to
// decode wherever it is run.
varn_actions::EncodedAction encode_operation(const RemoteOperation& operation);

// Nothing when the type name is not "remote.operation" (another handler's business); otherwise
// the operation or the decoder's error text.
std::optional<std::expected<RemoteOperation, std::string>> decode_operation(std::string_view type_name,
                                                                            std::string_view payload);

// The payload the action host sends for a RemoteAction.
std::expected<std::string, std::string> to_action_payload(const RemoteAction& action);

}  // namespace remote::actions
