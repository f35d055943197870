/*
 * Turns an action error code into fixed text spelled like its enumerator; the views point at
 * string literals, so they never dangle.
 */
#include "platform/actions/action_error.hpp"

namespace varn_actions {

std::string_view code_name(ActionError::Code code) {
  switch (code) {
    case ActionError::Code::unknown_type:
      return "unknown_type";
    case ActionError::Code::invalid_payload:
      return "invalid_payload";
    case ActionError::Code::operation_mismatch:
      return "operation_mismatch";
    case ActionError::Code::apply_failed:
      return "apply_failed";
    case ActionError::Code::not_found:
      return "not_found";
    case ActionError::Code::unavailable:
      return "unavailable";
    case ActionError::Code::internal:
      return "internal";
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return "internal";
}

}  // namespace varn_actions
