#pragma once
// The context an action travels with: who asks (application id and name) and a label a person
// can read in a history of changes.
#include <optional>
#include <string>
#include <string_view>

namespace varn_actions::context {

struct ActionContext {
  std::optional<std::string> application_id;
  std::optional<std::string> application_name;
  std::optional<std::string> label;

  // This context, with every field it lacks taken from `other`: the more specific context wins.
  ActionContext enriched_by(const ActionContext& other) const;

  friend bool operator==(const ActionContext&, const ActionContext&) = default;
};

// Turns a code identifier into a label: "SetFavorite" → "Set favorite".
// Words split at '_', '-' and spaces, at a lower-case letter or digit followed by an upper-case
// letter, between letters and digits, and before the last capital of a run of capitals that a
// lower-case letter follows ("HTTPServer" → "HTTP", "Server"). A word of two or more capitals
// is an acronym and keeps its case; every other word is lower-cased, then the first letter of
// the label is capitalised. "NewConnectionForm" → "New connection form", "send_text" → "Send
// text", "OpenSSHKey2" → "Open SSH key 2". Non-ASCII bytes stay inside their word unchanged.
std::string humanize_identifier(std::string_view identifier);

}  // namespace varn_actions::context
