#pragma once
// The persistence hook backed by the toolkit's document store (varn_ui::persist::open): the
// store of the application id, opened once; every change of its document shows in the heads.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/app/document_store.hpp"

namespace varn_ui::launch {

// Matches app::PersistenceHook, so a launch specification can name it directly. Problems the
// store reports while loading (damaged rows, changes waiting for dependencies) are written to
// standard error; they do not stop the launch.
std::expected<std::unique_ptr<app::DocumentStore>, std::string> open_persisted_document(
    std::string_view app_id);

}  // namespace varn_ui::launch
