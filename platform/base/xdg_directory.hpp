#pragma once
// Private directories under the XDG base directories: where the application keeps files that
// are nobody else's business.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace varn_base::xdg {

enum class Base {
  state,  // $XDG_STATE_HOME, else ~/.local/state
  data,   // $XDG_DATA_HOME, else ~/.local/share
};

// The base directory: its variable when that is an absolute path, else the default under an
// absolute $HOME; nothing when neither is usable.
std::optional<std::filesystem::path> base_directory(Base base);

// Creates `dir` when it does not exist, and each missing ancestor, with mode 0700 whatever the
// umask, never briefly open to others. An existing `dir` (or whatever else has that name) and
// existing ancestors are left exactly as they are for the caller to judge. Failures name the
// directory and carry the system's text.
std::expected<void, std::string> create_private_directory(const std::filesystem::path& dir);

}  // namespace varn_base::xdg
