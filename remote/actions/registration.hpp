#pragma once
// What the application registers with the action framework: the typed action "remote.action"
// (decoded, then applied to the document) and the operation type "remote.operation" (so the
// framework can check an operation's kind before the runner gets it).
#include <expected>

#include "platform/actions/registry.hpp"

namespace remote::actions {

std::expected<void, varn_actions::ActionError> register_remote_action(
    varn_actions::registry::Registry& registry);
std::expected<void, varn_actions::ActionError> register_remote_operation(
    varn_actions::registry::Registry& registry);

}  // namespace remote::actions
