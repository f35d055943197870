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
    return std::unexpected("cannot create " + dir.string() + ": " + system_text(errno));
  }
  // Component by component, so that every directory made here is private from its creation
  // (a missing ~/.local/share under umask 0 must not appear world-writable).
  std::filesystem::path partial;
  for (const auto& component : dir) {
    partial /= component;
    if (::mkdir(partial.c_str(), kPrivateDirectoryMode) != 0) {
      if (errno == EEXIST) {
        continue;
      }
      return std::unexpected("cannot create " + partial.string() + ": " + system_text(errno));
    }
    // The umask may have taken owner bits away; set the mode on what we just created.
    UniqueFd fd(::open(partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd || ::fchmod(fd.get(), kPrivateDirectoryMode) != 0) {
      return std::unexpected("cannot make " + partial.string() + " private: " + system_text(errno));
    }
  }
  return {};
}

}  // namespace varn_base::xdg
