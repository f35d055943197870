/*
 * Turns an application id into the path of its document store and opens the store there. The id is
 * checked and split into directories first, then an override from the environment or the XDG data
 * directory decides the path. Opening creates the parent directories before the store is touched,
 * and a failure at any step is returned as text.
 */
#include "platform/ui/persist/persist.hpp"

#include <algorithm>

#include "platform/base/environment.hpp"
#include "platform/base/xdg_directory.hpp"

namespace varn_ui::persist {
namespace {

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
  // The bound includes the end of the id, so an empty id or a trailing dot yields an empty label
  // and is refused. "io.varn.remote" gives "varn/remote" with labels at 3. Splitting at dots also
  // means that no label can be "." or "..".
  for (std::size_t start = 0; start <= app_id.size(); ++labels) {
    const std::size_t dot = std::min(app_id.find('.', start), app_id.size());
    const std::string_view label = app_id.substr(start, dot - start);
    if (label.empty()) {
      return refuse("it has an empty label");
    }
    // The explicit length keeps the NUL in the search set; a plain literal would end before it.
    if (label.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
      return refuse("a label holds '/' or NUL");
    }
    // The first label is the domain's top level ("io"); the rest name the directories.
    if (labels > 0) {
      directory /= std::string(label);
    }
    start = dot + 1;
  }
  // A lone "io" adds no directory, so its store would land directly in the data directory.
  if (labels < 2) {
    return refuse("it needs a reverse-domain form such as io.example.app");
  }
  return directory;
}

std::expected<std::filesystem::path, std::string> document_path(std::string_view app_id) {
  // Checked before the override, so a malformed id is an error even when the variable names a
  // file.
  auto directory = application_directory(app_id);
  if (!directory) {
    return std::unexpected(directory.error());
  }
  if (const auto overridden = varn_base::env::bytes(document_path_variable);
      overridden && !overridden->empty()) {
    return std::filesystem::path(*overridden);
  }
  const auto data_home = varn_base::xdg::base_directory(varn_base::xdg::Base::data);
  if (!data_home) {
    return std::unexpected(
        std::string("cannot place the document store: neither XDG_DATA_HOME nor HOME is an absolute path"));
  }
  return *data_home / *directory / "document.sqlite3";
}

std::expected<varn_doc::OpenedDocument, std::string> open(std::string_view app_id) {
  auto path = document_path(app_id);
  if (!path) {
    return std::unexpected(path.error());
  }
  // An override that is a bare file name has no parent to create.
  if (path->has_parent_path()) {
    if (auto created = varn_base::xdg::create_private_directory(path->parent_path()); !created) {
      return std::unexpected(created.error());
    }
  }
  return varn_doc::open_document(*path);
}

}  // namespace varn_ui::persist
