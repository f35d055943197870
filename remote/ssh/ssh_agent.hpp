#pragma once
// The user's ssh-agent, as far as logging in needs it: the list of its keys, and a gate that
// lets libssh see one of them at a time.
//
// libssh's agent login (ssh_userauth_agent) walks every key of the agent and never says which
// one the server took. We want to name that key, and to offer each key exactly once (every
// refused key counts against sshd's MaxAuthTries). So libssh talks to an AgentGate instead of
// the agent: a socket pair served by a small thread that lists only the key we chose and
// passes signing requests for it on to the real agent. Nothing else is forwarded; the session
// never forwards the agent to the server.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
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
std::expected<std::vector<AgentIdentity>, std::string> list_agent_identities(const std::filesystem::path& socket);

class AgentGate {
 public:
  // Fails with the operating system's text when the socket pair or the thread cannot be made.
  static std::expected<std::unique_ptr<AgentGate>, std::string> open(std::filesystem::path agent_socket);
  // Closes our end (libssh's end then reads end-of-file) and waits for the thread.
  ~AgentGate();
  AgentGate(const AgentGate&) = delete;
  AgentGate& operator=(const AgentGate&) = delete;

  // The end for ssh_set_agent_socket(). Called once; libssh closes it when the session is freed.
  int release_libssh_end() { return libssh_end_.release(); }

  // The one key libssh sees from now on.
  void expose(AgentIdentity identity);

 private:
  AgentGate(std::filesystem::path agent_socket, varn_base::UniqueFd ours, varn_base::UniqueFd libssh_end);
  void serve();
  std::string answer(const std::string& request);

  std::filesystem::path agent_socket_;
  varn_base::UniqueFd ours_;
  varn_base::UniqueFd libssh_end_;
  std::mutex mutex_;
  AgentIdentity exposed_;
  std::thread thread_;
};

}  // namespace remote::ssh
