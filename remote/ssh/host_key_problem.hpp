#pragma once
// Why an SSH session refused a server's host key. Recorded by the session's host-key check,
// read by the trust and forget operations and by the confirmation texts.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "remote/ssh/host_key_identity.hpp"

namespace remote::ssh {

struct HostKeyProblem {
  // No pin for this host and port yet: the user has to trust the key explicitly.
  struct NeedsTrust {
    HostKeyIdentity observed;
    friend bool operator==(const NeedsTrust&, const NeedsTrust&) = default;
  };
  // The pinned key differs from the one the server showed.
  struct Changed {
    HostKeyIdentity expected;
    HostKeyIdentity observed;
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  // The store could not be read; `message` is the load error.
  struct StoreUnavailable {
    std::string message;
    friend bool operator==(const StoreUnavailable&, const StoreUnavailable&) = default;
  };

  std::variant<NeedsTrust, Changed, StoreUnavailable> kind;

  friend bool operator==(const HostKeyProblem&, const HostKeyProblem&) = default;
};

// The failure text of a connection refused for `problem`; host and port are the connection's.
std::string describe_host_key_problem(const HostKeyProblem& problem, std::string_view host,
                                      std::uint16_t port);

}  // namespace remote::ssh
