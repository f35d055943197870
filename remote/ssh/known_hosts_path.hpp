#pragma once
// Where known-hosts.json lives: REMOTE_SSH_KNOWN_HOSTS when set (its directory must already
// exist), otherwise <XDG state home>/varn/remote/known-hosts.json, whose directory we create
// with mode 0700. Either way the directory and the file must be private to the user.
#include <expected>
#include <filesystem>
#include <string>

namespace remote::ssh {

std::expected<std::filesystem::path, std::string> known_hosts_path();

}  // namespace remote::ssh
