/*
 * Turns an accessibility node and, by recursion, its subtree into JSON. The ordered type keeps
 * insertion order, so the order of the assignments is the order of the output. Optional parts that
 * are unset are left out instead of written as null.
 */
#include "platform/ui/a11y/access_json.hpp"

#include <cinttypes>
#include <cstdio>

namespace varn_ui::a11y {

nlohmann::ordered_json to_json(const AccessNode& node) {
  nlohmann::ordered_json out;
  out["role"] = role_name(node.role);
  out["name"] = node.name;
  if (node.description) {
    out["description"] = *node.description;
  }
  if (node.value) {
    out["value"] = *node.value;
  }
  nlohmann::ordered_json states = nlohmann::ordered_json::object();
  // A state set to false is still written; only an unset one is skipped, so readers can tell the
  // two apart.
  auto put = [&](const char* name, const std::optional<bool>& state) {
    if (state) {
      states[name] = *state;
    }
  };
  put("focused", node.states.focused);
  put("selected", node.states.selected);
  put("checked", node.states.checked);
  put("expanded", node.states.expanded);
  put("disabled", node.states.disabled);
  if (!states.empty()) {
    out["states"] = std::move(states);
  }
  if (node.bounds) {
    out["bounds"] = {node.bounds->x0, node.bounds->y0, node.bounds->x1, node.bounds->y1};
  }
  out[node.invocable ? "id" : "key_string"] = node.key_string;
  char key[17];
  // Sixteen zero-padded hex digits plus the terminator fill the 17 bytes. Text keeps all 64 bits,
  // where a reader that stores numbers as doubles would round above 2^53.
  std::snprintf(key, sizeof key, "%016" PRIx64, node.key);
  out["key"] = key;
  if (!node.children.empty()) {
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (const AccessNode& child : node.children) {
      children.push_back(to_json(child));
    }
    out["children"] = std::move(children);
  }
  return out;
}

}  // namespace varn_ui::a11y
