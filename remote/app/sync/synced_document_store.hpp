#pragma once
// The application's document store, kept in step with the user's other devices through the
// sync folder that REMOTE_SYNC_DIR names (a folder a folder-sync engine shares between them).
// Each loop turn hands the folder's worker the changes committed or merged since the last turn
// and applies what it imported, so merged changes reach the application like any other change.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/app/document_store.hpp"

namespace remote::app {

inline constexpr const char* sync_folder_variable = "REMOTE_SYNC_DIR";

// The persistence hook: the toolkit's store, synced when REMOTE_SYNC_DIR is set and not empty.
// A folder that cannot be used is reported on standard error and the application runs unsynced.
std::expected<std::unique_ptr<varn_ui::app::DocumentStore>, std::string> open_synced_document(
    std::string_view app_id);

}  // namespace remote::app
