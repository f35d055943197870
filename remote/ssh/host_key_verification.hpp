#pragma once
// The host-key check of a connection: after key exchange and before any credential is sent,
// the server's key must equal the key the user pinned for this exact host text and port.
// Unknown keys are refused exactly like changed ones; this check never writes the store.
#include <libssh/libssh.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/shared_cell.hpp"
#include "remote/ssh/host_key_problem.hpp"

namespace remote::ssh {

struct HostKeyVerifier {
  std::string host;
  std::uint16_t port = 0;
  std::filesystem::path known_hosts;
  std::shared_ptr<varn_base::SharedCell<std::optional<HostKeyProblem>>> slot;

  // On refusal the problem goes into the slot and the error is the problem's text.
  std::expected<void, std::string> verify(ssh_session session) const;
};

}  // namespace remote::ssh
