/*
 * Searches JSON trees recursively and reads string members out of the nodes found. The node_with_
 * lookups each hand find_node a predicate built on text_of, and the pointer they return leads into
 * the caller's tree, so that tree must outlive it unchanged. terminal_rows works on a single node,
 * splitting its text into lines.
 */
#include "tests/support/access_tree.hpp"

namespace test_support {

const json* find_node(const json& tree, const std::function<bool(const json&)>& wanted) {
  if (!tree.is_object() && !tree.is_array()) {
    return nullptr;
  }
  if (tree.is_object() && wanted(tree)) {
    return &tree;
  }
  // A catalogue is an array of resources, and a resource keeps its actions beside its children.
  const json* lists[] = {&tree, nullptr, nullptr};
  // For an object, actions are searched before children, so a match among the actions wins.
  if (tree.is_object()) {
    const auto children = tree.find("children");
    const auto actions = tree.find("actions");
    lists[0] = actions != tree.end() ? &*actions : nullptr;
    lists[1] = children != tree.end() ? &*children : nullptr;
  }
  for (const json* list : lists) {
    if (list == nullptr || !list->is_array()) {
      continue;
    }
    for (const json& child : *list) {
      if (const json* found = find_node(child, wanted)) {
        return found;
      }
    }
  }
  return nullptr;
}

std::string text_of(const json& node, const char* member) {
  const auto found = node.find(member);
  // A missing member and one that is not a string both read as empty, so predicates need no type
  // checks.
  return found != node.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const json* node_with_id(const json& tree, std::string_view id) {
  return find_node(tree, [&](const json& node) { return text_of(node, "id") == id; });
}

const json* node_with_key(const json& tree, std::string_view key_string) {
  return find_node(tree, [&](const json& node) { return text_of(node, "key_string") == key_string; });
}

const json* node_with_name(const json& tree, std::string_view name) {
  return find_node(tree, [&](const json& node) { return text_of(node, "name") == name; });
}

std::vector<std::string> terminal_rows(const json& terminal) {
  std::vector<std::string> rows;
  const std::string screen = text_of(terminal, "value");
  std::size_t start = 0;
  // The <= keeps the row after a final newline: "a\n" gives "a" and "", and an empty screen gives
  // one empty row.
  while (start <= screen.size()) {
    const std::size_t end = std::min(screen.find('\n', start), screen.size());
    std::string row = screen.substr(start, end - start);
    // On an all-blank row the search returns npos, and npos + 1 wraps to 0, which erases the whole
    // row.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(std::move(row));
    start = end + 1;
  }
  return rows;
}

}  // namespace test_support
