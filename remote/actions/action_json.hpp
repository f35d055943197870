#pragma once
// The externally tagged JSON of RemoteAction and RemoteOperation: a variant without fields is
// the string of its name; one with fields is {"Name": {fields in declaration order}}. Encoding
// is compact; decoding accepts any layout, needs every field, ignores unknown members.
#include <expected>
#include <string>
#include <string_view>

#include "remote/actions/remote_action.hpp"
#include "remote/actions/remote_operation.hpp"

namespace remote::actions {

std::expected<std::string, std::string> action_to_json(const RemoteAction& action);
std::expected<std::string, std::string> operation_to_json(const RemoteOperation& operation);

std::expected<RemoteAction, std::string> action_from_json(std::string_view json);
std::expected<RemoteOperation, std::string> operation_from_json(std::string_view json);

}  // namespace remote::actions
