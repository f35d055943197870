/*
 * Decides whether a host key may be trusted or forgotten, carries the change out on the
 * known-hosts store and words its failures. The caller passes the problem the session reports now,
 * and that is compared with the request before the store is touched. A refusal comes back as a
 * HostKeyFailure, which the two text functions turn into a message.
 */
#include "remote/app/host_keys/host_key_trust.hpp"

#include "remote/ssh/known_hosts.hpp"
#include "remote/ssh/known_hosts_path.hpp"

namespace remote::app {
namespace {

using Outcome = std::expected<void, HostKeyFailure>;

Outcome failed(HostKeyError error, std::string detail = {}) {
  return std::unexpected(HostKeyFailure{error, std::move(detail)});
}

}  // namespace

std::optional<ssh::HostKeyIdentity> key_awaiting_trust(const std::optional<ssh::HostKeyProblem>& problem) {
  const auto* waiting = problem ? std::get_if<ssh::HostKeyProblem::NeedsTrust>(&problem->kind) : nullptr;
  return waiting == nullptr ? std::nullopt : std::optional(waiting->observed);
}

bool key_changed(const std::optional<ssh::HostKeyProblem>& problem) {
  return problem && std::holds_alternative<ssh::HostKeyProblem::Changed>(problem->kind);
}

// Trust needs an approved key; forget ignores it, so null is fine there. Nothing is written unless
// the reported problem still matches the change.
Outcome change_host_key(HostKeyChange change, const doc::ConnectionProfile& profile,
                        const ssh::HostKeyIdentity* approved, const std::optional<ssh::HostKeyProblem>& reported) {
  const ssh::HostKeyIdentity* observed = approved;
  if (change == HostKeyChange::Trust) {
    // An empty optional differs from every key, so this also refuses when no problem is reported
    // or when the problem is a changed key.
    if (observed == nullptr || key_awaiting_trust(reported) != *observed) {
      return failed(HostKeyError::KeyNoLongerAwaitingTrust);
    }
  } else if (!key_changed(reported)) {
    return failed(HostKeyError::KeyNotChanged);
  }
  const auto path = ssh::known_hosts_path();
  if (!path) {
    return failed(HostKeyError::StorageUnavailable, path.error());
  }
  if (change == HostKeyChange::Trust) {
    if (auto trusted = ssh::trust_host_key(*path, profile.host, profile.port, *observed); !trusted) {
      return failed(HostKeyError::WriteFailed, trusted.error());
    }
    return {};
  }
  // The pin is looked up by the profile's host and port, not its id, the same pair that trusting
  // passes.
  const auto removed = ssh::forget_host_key(*path, profile.host, profile.port);
  if (!removed) {
    return failed(HostKeyError::WriteFailed, removed.error());
  }
  // Two results are told apart here: the outer one says whether the store could be changed, the
  // inner bool whether there was a pin to remove.
  if (!*removed) {
    return failed(HostKeyError::NoPin);
  }
  return {};
}

std::string dialog_text(HostKeyChange change, const HostKeyFailure& failure) {
  const bool trust = change == HostKeyChange::Trust;
  switch (failure.error) {
    case HostKeyError::KeyNoLongerAwaitingTrust:
      return "The observed SSH host key changed before it was trusted. Review it again.";
    case HostKeyError::KeyNotChanged:
      return "The SSH host key is no longer the changed key you approved for removal. Reconnect to review it "
             "again.";
    case HostKeyError::StorageUnavailable:
      return "Could not use private SSH host-key storage: " + failure.detail;
    case HostKeyError::WriteFailed:
      return (trust ? "Could not save SSH host-key trust: " : "Could not forget SSH host-key trust: ") +
             failure.detail;
    case HostKeyError::NoPin:
      break;
  }
  // NoPin leaves the switch to end here, so every path returns a text.
  return "No local SSH host-key pin was found for this target.";
}

// Unlike dialog_text, this gives no text for NoPin, so a caller has to handle the empty result
// itself.
std::optional<std::string> operation_text(HostKeyChange change, const HostKeyFailure& failure) {
  const bool trust = change == HostKeyChange::Trust;
  switch (failure.error) {
    case HostKeyError::KeyNoLongerAwaitingTrust:
      return "the observed SSH host key is stale; reconnect to inspect the current key";
    case HostKeyError::KeyNotChanged:
      return "only the currently observed changed SSH host key can be forgotten";
    case HostKeyError::StorageUnavailable:
      return "private SSH host-key storage is unavailable: " + failure.detail;
    case HostKeyError::WriteFailed:
      return (trust ? "could not save SSH host-key trust: " : "could not forget SSH host-key trust: ") +
             failure.detail;
    case HostKeyError::NoPin:
      break;
  }
  return std::nullopt;
}

}  // namespace remote::app
