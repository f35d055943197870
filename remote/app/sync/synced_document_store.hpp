#pragma once
// The application's document store, kept in step with the user's other devices through the
// sync folder that REMOTE_SYNC_DIR names (a folder a folder-sync engine shares between them).
//
// Each loop turn (the window loop calls take_change at least every 100 ms):
//   - changes the store refused (another process held its lock, the disk was full) are offered
//     to it again, once a second, and reported once;
//   - the folder's worker gets the changes stored since the last turn (only stored ones: a
//     change that leaves the device but is never stored would have its sequence number reused
//     after a restart), and what it imported is applied.
// At the start, the changes this device's own file holds are taken back into the document; at
// quit (the store's destruction) the refused changes are tried until stored or five seconds
// pass, and the worker exports what was stored before it stops. When another device is found
// writing as this one (a copied store), this device continues under a new actor id.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/app/document_store.hpp"
#include "remote/app/app_log.hpp"

namespace remote::app {

inline constexpr const char* sync_folder_variable = "REMOTE_SYNC_DIR";

// The persistence hook: the toolkit's store, synced when REMOTE_SYNC_DIR is set and not empty.
// A folder that cannot be used is reported through `log` and the application runs unsynced.
std::expected<std::unique_ptr<varn_ui::app::DocumentStore>, std::string> open_synced_document(
    std::string_view app_id, AppLog log = log_to_stderr);

}  // namespace remote::app
