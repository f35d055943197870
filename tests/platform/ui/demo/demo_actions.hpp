#pragma once
// The demo's published actions, so the launcher's operation gateway has something real to
// resolve: a typed action that writes a note into the shared document, a view operation that
// toggles the rail, and a background operation that completes on its third poll.
#include <expected>
#include <string_view>
#include <vector>

#include "platform/actions/registry.hpp"
#include "platform/actions/resource.hpp"
#include "platform/ui/app/app.hpp"

namespace varn_ui::demo {

inline constexpr std::string_view note_action = "demo.note";
inline constexpr std::string_view demo_operation = "demo.operation";
inline constexpr std::string_view note_key = "note";

enum class DemoOperation { ToggleRail, CountToThree };

std::expected<DemoOperation, std::string> decode_demo_operation(std::string_view payload);

// The registration callback of the demo's launch specification.
void register_demo_actions(app::App& app);

// One resource, "demo.window", with the actions "set-note" (argument "text"), "toggle-rail",
// "count-to-three" and "unavailable" (listed but refused).
std::vector<varn_actions::resource::Resource> demo_resources();

}  // namespace varn_ui::demo
