#include "platform/ui/persist/persist.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/base/environment.hpp"

namespace varn_ui::persist {
namespace {

// An absolute, non-empty path from the environment, or nothing.
std::optional<std::filesystem::path> absolute_from(const char* variable) {
  const auto bytes = varn_base::env::bytes(variable);
  if (!bytes || bytes->empty() || (*bytes)[0] != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(*bytes);
}

}  // namespace

std::expected<std::filesystem::path, std::string> document_path() {
  if (const auto overridden = varn_base::env::bytes(document_path_variable);
      overridden && !overridden->empty()) {
    return std::filesystem::path(*overridden);
  }
  const auto app_file = std::filesystem::path("varn") / "remote" / "document.sqlite3";
  if (const auto data_home = absolute_from("XDG_DATA_HOME")) {
    return *data_home / app_file;
  }
  if (const auto home = absolute_from("HOME")) {
    return *home / ".local" / "share" / app_file;
  }
  return std::unexpected(
      std::string("cannot place the document store: neither XDG_DATA_HOME nor HOME is an absolute path"));
}

std::expected<void, std::string> create_private_directories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& component : directory) {
    partial /= component;
    if (::mkdir(partial.c_str(), 0700) == 0) {
      // The umask may have narrowed the mode further; the directory must be exactly private.
      ::chmod(partial.c_str(), 0700);
      continue;
    }
    if (errno != EEXIST) {
      return std::unexpected("cannot create " + partial.string() + ": " + std::strerror(errno));
    }
  }
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    return std::unexpected(directory.string() + " is not a directory");
  }
  return {};
}

std::expected<varn_doc::OpenedDocument, std::string> open() {
  auto path = document_path();
  if (!path) {
    return std::unexpected(path.error());
  }
  if (path->has_parent_path()) {
    if (auto created = create_private_directories(path->parent_path()); !created) {
      return std::unexpected(created.error());
    }
  }
  return varn_doc::open_document(*path);
}

}  // namespace varn_ui::persist
