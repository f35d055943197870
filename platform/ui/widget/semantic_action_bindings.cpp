/*
 * Copies the ids and keys of an accessibility tree once, at construction, then answers calls from
 * that snapshot. A call by key is turned into an id and takes the same path as a call by id,
 * ending in the one stored callback.
 */
#include "platform/ui/widget/semantic_action_bindings.hpp"

#include <algorithm>
#include <utility>

namespace varn_ui::widget {
namespace {

void collect(const a11y::AccessNode& node, std::vector<std::string>& ids,
             std::unordered_map<std::uint64_t, std::string>& by_key) {
  if (const auto id = node.id()) {
    ids.emplace_back(*id);
    // emplace keeps the first id when a key repeats, while ids_ keeps duplicates.
    by_key.emplace(node.key, std::string(*id));
  }
  for (const a11y::AccessNode& child : node.children) {
    collect(child, ids, by_key);
  }
}

}  // namespace

SemanticBindings::SemanticBindings(const a11y::AccessNode& root, ControlCallback callback)
    : callback_(std::move(callback)) {
  collect(root, ids_, by_key_);
}

bool SemanticBindings::invoke(std::string_view id, const Invocation& invocation) const {
  // An empty std::function throws when called, so it is refused here.
  if (!callback_ || std::find(ids_.begin(), ids_.end(), id) == ids_.end()) {
    return false;
  }
  return callback_(id, invocation);
}

bool SemanticBindings::invoke_key(std::uint64_t key, const Invocation& invocation) const {
  const auto found = by_key_.find(key);
  return found != by_key_.end() && invoke(found->second, invocation);
}

SemanticBindings semantic_action_bindings(const a11y::AccessNode& root, ControlCallback callback) {
  return SemanticBindings(root, std::move(callback));
}

}  // namespace varn_ui::widget
