/*
 * Turns an action into its dispatch context by encoding it as JSON, taking the variant name from
 * that text and pairing the readable form with the application's identity.
 */
#include "remote/actions/action_context.hpp"

#include <nlohmann/json.hpp>

#include "remote/actions/action_json.hpp"

namespace remote::actions {

std::string label_for_json(std::string_view json_text) {
  // With exceptions off, malformed text parses to a discarded value, which is neither object nor
  // string and so ends as "Update".
  const auto value = nlohmann::json::parse(json_text, nullptr, false);
  if (value.is_object() && value.size() == 1) {
    return varn_actions::context::humanize_identifier(value.begin().key());
  }
  if (value.is_string()) {
    return varn_actions::context::humanize_identifier(value.get<std::string>());
  }
  return "Update";
}

std::string action_label(const RemoteAction& action) {
  const auto json = action_to_json(action);
  return json ? label_for_json(*json) : "Update";
}

varn_actions::context::ActionContext action_context(const RemoteAction& action) {
  return {kContextApplicationId, kApplicationName, action_label(action)};
}

}  // namespace remote::actions
