/*
 * Reduces a profile to one comparable string and reads the fields common to all dialog kinds
 * without naming the kind.
 */
#include "remote/app/pending_confirmation.hpp"

namespace remote::app {

std::string target_signature(const doc::ConnectionProfile& profile) {
  std::string signature(doc::kind_short_label(profile.kind));
  signature += "|" + profile.host;
  signature += "|" + std::to_string(profile.port);
  signature += "|" + profile.user;
  signature += "|";
  signature += doc::auth_text(profile.auth);
  return signature;
}

const varn_base::Uuid& connection_of(const PendingConfirmation& pending) {
  // The explicit return type keeps this a reference into `pending`, not to a temporary copy, so it
  // lives as long as `pending`.
  return std::visit([](const auto& kind) -> const varn_base::Uuid& { return kind.connection; }, pending);
}

const std::string& signature_of(const PendingConfirmation& pending) {
  return std::visit([](const auto& kind) -> const std::string& { return kind.signature; }, pending);
}

}  // namespace remote::app
