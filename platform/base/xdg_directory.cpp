#include "platform/base/xdg_directory.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/base/environment.hpp"
#include "platform/base/unique_fd.hpp"

namespace varn_base::xdg {
namespace {

constexpr mode_t kPrivateDirectoryMode = 0700;

std::optional<std::filesystem::path> absolute_path_variable(const char* name) {
  auto value = env::bytes(name);
  if (!value || value->empty() || value->front() != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(*value);
}

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

}  // namespace

std::optional<std::filesystem::path> base_directory(Base base) {
  const bool state = base == Base::state;
  if (auto chosen = absolute_path_variable(state ? "XDG_STATE_HOME" : "XDG_DATA_HOME")) {
    return chosen;
  }
  if (auto home = absolute_path_variable("HOME")) {
    return *home / ".local" / (state ? "state" : "share");
  }
  return std::nullopt;
}

std::expected<void, std::string> create_private_directory(const std::filesystem::path& dir) {
  struct stat status {};
  if (::lstat(dir.c_str(), &status) == 0) {
    return {};
  }
  if (errno != ENOENT) {
    return std::unexpected(system_text(errno));
  }
  std::error_code error;
  std::filesystem::create_directories(dir.parent_path(), error);
  if (error) {
    return std::unexpected(error.message());
  }
  if (::mkdir(dir.c_str(), kPrivateDirectoryMode) != 0) {
    return std::unexpected(system_text(errno));
  }
  // The umask may have taken owner bits away; set the mode on what we just created.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd || ::fchmod(fd.get(), kPrivateDirectoryMode) != 0) {
    return std::unexpected(system_text(errno));
  }
  return {};
}

}  // namespace varn_base::xdg
