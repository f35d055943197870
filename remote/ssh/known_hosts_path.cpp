#include "remote/ssh/known_hosts_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/environment.hpp"
#include "platform/base/unique_fd.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;

std::optional<std::filesystem::path> absolute_path_variable(const char* name) {
  auto value = varn_base::env::bytes(name);
  if (!value || value->empty() || value->front() != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(*value);
}

// Creates the missing ancestors with the umask's mode and `dir` itself private. The final
// directory is made with 0700 straight away, so it is never briefly open to others.
std::expected<void, std::string> create_private_directory(const std::filesystem::path& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir.parent_path(), error);
  if (error) {
    return std::unexpected(error.message());
  }
  if (::mkdir(dir.c_str(), kPrivateDirectoryMode) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  // The umask may have taken owner bits away; set the mode on what we just created.
  varn_base::UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::fchmod(fd.get(), kPrivateDirectoryMode) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> xdg_state_home() {
  if (auto state = absolute_path_variable("XDG_STATE_HOME")) {
    return state;
  }
  if (auto home = absolute_path_variable("HOME")) {
    return *home / ".local" / "state";
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::string> known_hosts_path() {
  if (auto chosen = varn_base::env::bytes("REMOTE_SSH_KNOWN_HOSTS")) {
    std::filesystem::path path(*chosen);
    if (auto vetted = vet_store_file(path); !vetted) {
      return std::unexpected(vetted.error());
    }
    return path;
  }
  auto state_home = xdg_state_home();
  if (!state_home) {
    return std::unexpected("no private state directory is available for SSH host trust");
  }
  const std::filesystem::path dir = *state_home / "varn" / "remote";
  struct stat status {};
  if (::lstat(dir.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      return std::unexpected(os_error_text(errno));
    }
    if (auto created = create_private_directory(dir); !created) {
      return std::unexpected(created.error());
    }
  }
  std::filesystem::path path = dir / "known-hosts.json";
  // Vetting the file opens and judges the directory as well.
  if (auto vetted = vet_store_file(path); !vetted) {
    return std::unexpected(vetted.error());
  }
  return path;
}

}  // namespace remote::ssh
