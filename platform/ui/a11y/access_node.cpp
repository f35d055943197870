/*
 * Builds and searches the accessibility tree. Both factories derive the numeric key from the key
 * string, and control() differs from keyed() only in marking the node invocable, which is what
 * makes id() answer. The with_ methods change the node in place and return it, so calls can be
 * chained.
 */
#include "platform/ui/a11y/access_node.hpp"

#include <utility>

namespace varn_ui::a11y {

std::string_view role_name(Role role) {
  switch (role) {
    case Role::Window:
      return "window";
    case Role::Button:
      return "button";
    case Role::ToggleButton:
      return "toggle_button";
    case Role::TextField:
      return "text_field";
    case Role::Heading:
      return "heading";
    case Role::StaticText:
      return "static_text";
    case Role::List:
      return "list";
    case Role::ListItem:
      return "list_item";
    case Role::Group:
      return "group";
    case Role::Toolbar:
      return "toolbar";
    case Role::Dialog:
      return "dialog";
    case Role::Terminal:
      return "terminal";
    case Role::Canvas:
      return "canvas";
    case Role::Image:
      return "image";
  }
  // Reached only by a value that is none of the enumerators. With no default case, the compiler
  // can warn when a new role lacks a name.
  return "group";
}

std::uint64_t node_key(std::string_view key_string) {
  constexpr std::uint64_t offset_basis = 0xcbf29ce484222325ULL;
  constexpr std::uint64_t prime = 0x100000001b3ULL;
  std::uint64_t hash = offset_basis;
  auto mix = [&](unsigned char byte) {
    hash ^= byte;
    // The product wraps modulo 2^64, as the hash expects. Swapping the XOR and the multiplication
    // would change the keys.
    hash *= prime;
  };
  for (const char c : key_string) {
    mix(static_cast<unsigned char>(c));
  }
  mix(0xff);
  return hash;
}

AccessNode AccessNode::control(Role role, std::string id, std::string name) {
  AccessNode node = keyed(role, std::move(id), std::move(name));
  node.invocable = true;
  return node;
}

AccessNode AccessNode::keyed(Role role, std::string key_string, std::string name) {
  AccessNode node;
  node.role = role;
  node.name = std::move(name);
  // Hashed before the next line moves the string away.
  node.key = node_key(key_string);
  node.key_string = std::move(key_string);
  return node;
}

AccessNode& AccessNode::with_description(std::string text) {
  description = std::move(text);
  return *this;
}

AccessNode& AccessNode::with_value(std::string text) {
  value = std::move(text);
  return *this;
}

AccessNode& AccessNode::with_bounds(std::optional<scene::Rect> rect) {
  bounds = rect;
  return *this;
}

AccessNode& AccessNode::with_child(AccessNode child) {
  children.push_back(std::move(child));
  return *this;
}

std::optional<std::string_view> AccessNode::id() const {
  if (!invocable) {
    return std::nullopt;
  }
  // The view points into this node's own string, so it must not outlive the node or a change to
  // that string.
  return key_string;
}

// Tests the node itself, then its children in order, so the first match wins when key strings
// repeat. Nodes that are not invocable match too.
const AccessNode* AccessNode::find(std::string_view wanted) const {
  if (key_string == wanted) {
    return this;
  }
  for (const AccessNode& child : children) {
    if (const AccessNode* found = child.find(wanted)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace varn_ui::a11y
