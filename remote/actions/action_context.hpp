#pragma once
// The context the window dispatches a RemoteAction with: the application's identity and a label
// a person can read in a history of changes ("Set favorite").
#include <string>
#include <string_view>

#include "platform/actions/context.hpp"
#include "remote/actions/remote_action.hpp"

namespace remote::actions {

inline constexpr const char* kApplicationId = "io.varn.remote";
inline constexpr const char* kContextApplicationId = "io.varn.Remote";
inline constexpr const char* kApplicationName = "Remote";

// The humanised variant name of an action's JSON ("SetFavorite" → "Set favorite"), or "Update"
// when the JSON is neither a one-member object nor a string.
std::string label_for_json(std::string_view json_text);
std::string action_label(const RemoteAction& action);

varn_actions::context::ActionContext action_context(const RemoteAction& action);

}  // namespace remote::actions
