#pragma once
// Logging in on an SSH session whose host key is already trusted, the way OpenSSH does it:
// ask the server which methods it takes, start with the profile's own (a password, or keys:
// the agent's first, then the key file), and when the server answers "partial success"
// (sshd's AuthenticationMethods publickey,password) go on with the next method it lists.
// Keyboard-interactive rounds are answered with the profile's password when a round asks for
// exactly that, and otherwise shown to a person through the PromptAsker.
#include <libssh/libssh.h>

#include <expected>
#include <string>

#include "remote/ssh/login_prompt.hpp"
#include "remote/ssh/setup_watch.hpp"
#include "remote/ssh/ssh_start_request.hpp"

namespace remote::ssh {

struct LoginContext {
  ssh_session session;
  const SshStartRequest& request;
  SetupWatch& setup;
  PromptAsker* asker;  // null when the embedder cannot show questions
};

// On success, a line naming what got us in ("Logged in with the agent's key ..."), or empty.
// Fails with "Authentication failed" (a refused password or answer), "Authentication failed:
// no key was accepted", "Authentication failed after M: the server still wanted N", "load key
// PATH: ...", "no SSH password: set REMOTE_SSH_PASSWORD" when a password question was
// cancelled, "Login cancelled: ..." for the server's own questions, and libssh's text for
// anything else. Every wait for the server goes through `setup`.
std::expected<std::string, std::string> authenticate(LoginContext& context);

}  // namespace remote::ssh
