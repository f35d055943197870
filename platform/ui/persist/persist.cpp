#include "platform/ui/persist/persist.hpp"

#include <sys/stat.h>

#include <algorithm>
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

// The id as it can be shown in an error: NUL and other control bytes escaped.
std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) {
      constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[(c >> 4) & 0xf];
      out += hex[c & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::expected<std::filesystem::path, std::string> application_directory(std::string_view app_id) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected("application id \"" + printable(app_id) + "\" cannot name its data directory: " +
                           std::string(why));
  };
  std::filesystem::path directory;
  std::size_t labels = 0;
  for (std::size_t start = 0; start <= app_id.size(); ++labels) {
    const std::size_t dot = std::min(app_id.find('.', start), app_id.size());
    const std::string_view label = app_id.substr(start, dot - start);
    if (label.empty()) {
      return refuse("it has an empty label");
    }
    if (label.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      return refuse("a label holds '/' or NUL");
    }
    // The first label is the domain's top level ("io"); the rest name the directories.
    if (labels > 0) {
      directory /= std::string(label);
    }
    start = dot + 1;
  }
  if (labels < 2) {
    return refuse("it needs a reverse-domain form such as io.example.app");
  }
  return directory;
}

std::expected<std::filesystem::path, std::string> document_path(std::string_view app_id) {
  auto directory = application_directory(app_id);
  if (!directory) {
    return std::unexpected(directory.error());
  }
  if (const auto overridden = varn_base::env::bytes(document_path_variable);
      overridden && !overridden->empty()) {
    return std::filesystem::path(*overridden);
  }
  const auto app_file = *directory / "document.sqlite3";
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

std::expected<varn_doc::OpenedDocument, std::string> open(std::string_view app_id) {
  auto path = document_path(app_id);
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
