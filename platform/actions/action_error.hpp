#pragma once
// Why an action was refused or failed. The code lets callers react; the message is the text a
// person reads (display()).
#include <string>
#include <string_view>

namespace varn_actions {

struct ActionError {
  enum class Code {
    unknown_type,        // no handler registered under the type name
    invalid_payload,     // the payload does not decode
    operation_mismatch,  // an operation built from arguments has another kind than declared
    apply_failed,        // the handler's apply step failed
    not_found,           // no such resource or action
    unavailable,         // the action is listed but cannot run now (see reason_code)
    internal,            // a fault of the program, not of the caller
  };

  Code code = Code::internal;
  std::string message;
  std::string reason_code;  // for unavailable actions

  std::string display() const { return message; }
  friend bool operator==(const ActionError&, const ActionError&) = default;
};

std::string_view code_name(ActionError::Code code);

}  // namespace varn_actions
