#pragma once
// Where known-hosts.json lives: REMOTE_SSH_KNOWN_HOSTS when set (its directory must already
// exist), otherwise <XDG state home>/varn/remote/known-hosts.json, whose directory we create
// with mode 0700. Either way the directory and the file must be private to the user.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace remote::ssh {

std::expected<std::filesystem::path, std::string> known_hosts_path();

// $XDG_STATE_HOME when it is an absolute path, else $HOME/.local/state when HOME is an
// absolute path; nothing otherwise (relative values are invalid by the XDG rules).
std::optional<std::filesystem::path> xdg_state_home();

}  // namespace remote::ssh
