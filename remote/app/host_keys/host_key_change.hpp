#pragma once
// What trusting or forgetting an SSH host key can come to; the store's routine is in
// host_key_trust.hpp.
#include <string>

namespace remote::app {

enum class HostKeyChange { Trust, Forget };

enum class HostKeyError {
  KeyNoLongerAwaitingTrust,  // trust: the session no longer reports this key as new
  KeyNotChanged,             // forget: the session no longer reports a changed key
  StorageUnavailable,        // no private host-key store could be used
  WriteFailed,               // the store refused the change
  NoPin,                     // forget: the store held no pin for the target
};

struct HostKeyFailure {
  HostKeyError error = HostKeyError::WriteFailed;
  std::string detail;  // the store's own words, for StorageUnavailable and WriteFailed
  friend bool operator==(const HostKeyFailure&, const HostKeyFailure&) = default;
};

}  // namespace remote::app
