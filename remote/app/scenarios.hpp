#pragma once
// Named starting states for visual review. They drive the application through the same targets
// a user would, against a scratch document, so a scenario never changes saved connections.
#include <array>
#include <string_view>

namespace remote::app {

class RemoteApp;

inline constexpr std::array<std::string_view, 13> kScenarioNames{
    "narrow",       "narrow-open",        "form",           "form-varn",       "session-ssh",
    "session-vnc",  "session-rdp",        "session-varn",   "session-connecting",
    "session-failed", "confirm-connect",  "confirm-delete", "confirm-ssh-trust"};

// "narrow" and "narrow-open" only; every other name changes nothing.
void apply_layout_scenario(RemoteApp& app, std::string_view name);
// Every scenario but the layout ones; an unknown name, or one whose profile does not exist,
// changes nothing.
void apply_content_scenario(RemoteApp& app, std::string_view name);

}  // namespace remote::app
