/*
 * Connects the two payload types to the framework's registry: actions get a decoder and an apply
 * step, operations only a check that reports their kind.
 */
#include "remote/actions/registration.hpp"

#include "remote/actions/action_json.hpp"
#include "remote/actions/apply_remote_action.hpp"
#include "remote/actions/encoding.hpp"

namespace remote::actions {

std::expected<void, varn_actions::ActionError> register_remote_action(
    varn_actions::registry::Registry& registry) {
  return registry.register_typed<RemoteAction>(std::string(kActionTypeName),
                                               {.decode = action_from_json, .apply = apply_remote_action});
}

std::expected<void, varn_actions::ActionError> register_remote_operation(
    varn_actions::registry::Registry& registry) {
  return registry.register_operation_type(
      std::string(kOperationTypeName),
      [](std::string_view payload) -> std::expected<varn_actions::resource::OperationKind, std::string> {
        // The whole payload is decoded just to learn its kind, so a malformed or empty one is
        // refused here with the decoder's error text.
        auto operation = operation_from_json(payload);
        if (!operation) {
          return std::unexpected(std::move(operation.error()));
        }
        return operation_kind(*operation);
      });
}

}  // namespace remote::actions
