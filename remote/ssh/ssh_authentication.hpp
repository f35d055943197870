#pragma once
// Logging in on an SSH session whose host key is already trusted: by password, or with a
// private key file (loaded here, so its failure names the path).
#include <libssh/libssh.h>

#include <expected>
#include <string>

#include "platform/base/connection_watch.hpp"
#include "remote/ssh/ssh_start_request.hpp"

namespace remote::ssh {

// Fails with "Authentication failed" when the server says no, "load key PATH: ..." when the key
// cannot be read or decrypted, and libssh's own text for anything else.
// Every wait for the server goes through `watch`.
std::expected<void, std::string> authenticate(ssh_session session, const SshCredentials& credentials,
                                              varn_base::ConnectionWatch& watch);

}  // namespace remote::ssh
