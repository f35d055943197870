#pragma once
// Turns an accessibility tree into invocable semantic controls: every node with an id can be
// invoked (plain activation, selection, or setting a value), and the invocation is routed to
// the application's control callback. Ids that the current tree does not expose are refused.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/ui/a11y/access_node.hpp"

namespace varn_ui::widget {

struct Activate {
  friend bool operator==(const Activate&, const Activate&) = default;
};
struct Select {
  friend bool operator==(const Select&, const Select&) = default;
};
struct SetValue {
  std::string text;
  friend bool operator==(const SetValue&, const SetValue&) = default;
};
using Invocation = std::variant<Activate, Select, SetValue>;

// Returns whether the application handled the invocation.
using ControlCallback = std::function<bool(std::string_view id, const Invocation& invocation)>;

class SemanticBindings {
 public:
  SemanticBindings() = default;
  SemanticBindings(const a11y::AccessNode& root, ControlCallback callback);

  bool invoke(std::string_view id, const Invocation& invocation) const;
  // Assistive clients address nodes by their 64-bit key.
  bool invoke_key(std::uint64_t key, const Invocation& invocation) const;

  const std::vector<std::string>& ids() const { return ids_; }

 private:
  std::vector<std::string> ids_;
  std::unordered_map<std::uint64_t, std::string> by_key_;
  ControlCallback callback_;
};

SemanticBindings semantic_action_bindings(const a11y::AccessNode& root, ControlCallback callback);

}  // namespace varn_ui::widget
