#pragma once
// The accessibility tree of one frame. Interactive nodes carry their key string as an
// invocable semantic control id; every node carries the stable 64-bit key derived from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/scene/geometry.hpp"

namespace varn_ui::a11y {

enum class Role : std::uint8_t {
  Window,
  Button,
  ToggleButton,
  TextField,
  Heading,
  StaticText,
  List,
  ListItem,
  Group,
  Toolbar,
  Dialog,
  Terminal,
  Canvas,
  Image,
};

std::string_view role_name(Role role);

struct States {
  std::optional<bool> focused;
  std::optional<bool> selected;
  std::optional<bool> checked;
  std::optional<bool> expanded;
  std::optional<bool> disabled;
  friend bool operator==(const States&, const States&) = default;
};

// 64-bit FNV-1a over the key string followed by one 0xFF byte, so that no key string is a
// prefix-collision of another one's hash input.
std::uint64_t node_key(std::string_view key_string);

struct AccessNode {
  Role role = Role::Group;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> value;
  States states;
  std::vector<AccessNode> children;
  std::optional<scene::Rect> bounds;
  std::string key_string;
  std::uint64_t key = 0;
  bool invocable = false;  // the key string is a semantic control id

  // A node that can be invoked by its id.
  static AccessNode control(Role role, std::string id, std::string name);
  // A node identified by its key only.
  static AccessNode keyed(Role role, std::string key_string, std::string name);

  AccessNode& with_description(std::string text);
  AccessNode& with_value(std::string text);
  AccessNode& with_bounds(std::optional<scene::Rect> rect);
  AccessNode& with_child(AccessNode child);

  // The invocable id, when the node has one.
  std::optional<std::string_view> id() const;

  // Depth-first search by key string.
  const AccessNode* find(std::string_view key_string) const;
};

}  // namespace varn_ui::a11y
