#pragma once
// The user's ssh-agent, as far as logging in needs it: the list of its keys, and a gate
// between libssh and the agent that sees which key signed.
//
// libssh's agent login (ssh_userauth_agent) offers every key of the agent once, in the agent's
// order, and asks the agent to sign only with the key the server accepted; but it never says
// which one that was. So libssh talks to an AgentGate instead of the agent: a socket pair served
// by a small thread that lists the keys we read from the agent and passes signing requests for
// them on to the real agent, noting the key. Nothing else is forwarded (no adding, removing or
// locking keys), and the session never forwards the agent to the server.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/unique_fd.hpp"

namespace remote::ssh {

struct AgentIdentity {
  std::string key_blob;  // the public key in SSH wire format
  std::string comment;   // what ssh-add -l shows, usually the key file's comment
};

// How a status line names an agent's key: its comment, type and SHA-256 fingerprint as
// ssh-add -l prints it, e.g. "\"alice@laptop\" (ssh-ed25519 SHA256:...)". Never the key itself.
std::string describe_agent_key(const AgentIdentity& identity);

// Asks the agent at `socket` for its keys, in the agent's order.
std::expected<std::vector<AgentIdentity>, std::string> list_agent_identities(
    const std::filesystem::path& socket);

class AgentGate {
 public:
  // Lists `identities` to libssh. Fails with the operating system's text when the socket pair
  // or the thread cannot be made.
  static std::expected<std::unique_ptr<AgentGate>, std::string> open(std::filesystem::path agent_socket,
                                                                     std::vector<AgentIdentity> identities);
  // Closes our end (libssh's end then reads end-of-file) and waits for the thread.
  ~AgentGate();
  AgentGate(const AgentGate&) = delete;
  AgentGate& operator=(const AgentGate&) = delete;

  // The end for ssh_set_agent_socket(). Called once; libssh closes it when the session is freed.
  int release_libssh_end() { return libssh_end_.release(); }

  // The key the agent last signed with for libssh, if any.
  std::optional<AgentIdentity> signed_with() const;

 private:
  AgentGate(std::filesystem::path agent_socket, std::vector<AgentIdentity> identities, varn_base::UniqueFd ours,
            varn_base::UniqueFd libssh_end);
  void serve();
  std::string answer(const std::string& request);

  std::filesystem::path agent_socket_;
  varn_base::UniqueFd ours_;
  varn_base::UniqueFd libssh_end_;
  const std::vector<AgentIdentity> identities_;
  mutable std::mutex mutex_;
  std::optional<AgentIdentity> signed_with_;
  std::thread thread_;
};

}  // namespace remote::ssh
