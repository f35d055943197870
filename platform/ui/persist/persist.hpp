#pragma once
// Where an application's shared document lives, and opening it.
//
// The store of the application "io.varn.remote" is `$XDG_DATA_HOME/varn/remote/document.sqlite3`:
// the labels of its reverse-domain id after the first become directories. XDG_DATA_HOME that is
// unset, empty or not absolute means `~/.local/share`. `VARN_DOCUMENT_PATH` names another file
// instead (tests, a second replica side by side). Directories that do not exist yet are created
// with mode 0700.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/doc/store.hpp"

namespace varn_ui::persist {

inline constexpr const char* document_path_variable = "VARN_DOCUMENT_PATH";

// The directories an application id names below the data directory ("varn/remote" for
// "io.varn.remote"); an error for an id that has no label after the first or whose labels
// could leave the data directory (empty, ".", "..", "/" or NUL inside).
std::expected<std::filesystem::path, std::string> application_directory(std::string_view app_id);

std::expected<std::filesystem::path, std::string> document_path(std::string_view app_id);

// Opens (creating when missing) the application's document store and rebuilds its document.
std::expected<varn_doc::OpenedDocument, std::string> open(std::string_view app_id);

}  // namespace varn_ui::persist
