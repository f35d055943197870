/*
 * Turns a close reason into display text: a fixed reason is looked up in a switch, and one that
 * arrived as a string is returned unchanged.
 */
#include "remote/device/close_reason_text.hpp"

namespace remote::device {
namespace {

using varn_ui::fabric::FixedCloseReason;

std::string fixed_reason_text(FixedCloseReason reason) {
  switch (reason) {
    case FixedCloseReason::control_revoked:
      return "Target revoked workspace control";
    case FixedCloseReason::target_disconnected:
      return "Target disconnected";
    case FixedCloseReason::relay_disconnected:
      return "Encrypted relay disconnected";
    case FixedCloseReason::control_closed:
      return "Workspace control closed";
  }
  // Reached only by a value outside the named enumerators, which would otherwise run off the end
  // of the function.
  return "Workspace control closed";
}

}  // namespace

std::string close_reason_text(const varn_ui::fabric::CloseReason& reason) {
  if (const auto* fixed = std::get_if<FixedCloseReason>(&reason)) {
    return fixed_reason_text(*fixed);
  }
  return std::get<std::string>(reason);
}

}  // namespace remote::device
