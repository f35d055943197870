#pragma once
// Where the application's shared document lives, and opening it.
//
// The store is `$XDG_DATA_HOME/varn/remote/document.sqlite3`, or under `~/.local/share` when
// XDG_DATA_HOME is unset, empty or not absolute. `VARN_DOCUMENT_PATH` names another file
// instead (tests, a second replica side by side). Directories that do not exist yet are
// created with mode 0700.
#include <expected>
#include <filesystem>
#include <string>

#include "platform/doc/store.hpp"

namespace varn_ui::persist {

inline constexpr const char* document_path_variable = "VARN_DOCUMENT_PATH";

std::expected<std::filesystem::path, std::string> document_path();

// Creates the missing directories of `directory`, each with mode 0700.
std::expected<void, std::string> create_private_directories(const std::filesystem::path& directory);

// Opens (creating when missing) the document store and rebuilds its document.
std::expected<varn_doc::OpenedDocument, std::string> open();

}  // namespace varn_ui::persist
