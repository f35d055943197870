#pragma once
// Reading what the program reports through its control socket: the window's accessibility tree
// and the action catalogue are both trees of objects with "children", searched here depth-first
// in order.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace test_support {

using nlohmann::json;

// The first node that satisfies `wanted`; nullptr when none does.
const json* find_node(const json& tree, const std::function<bool(const json&)>& wanted);

// An invocable node (a control with an "id"), or a catalogue resource or action, by its id.
const json* node_with_id(const json& tree, std::string_view id);
// A node that carries only a key string (static text, the session surface).
const json* node_with_key(const json& tree, std::string_view key_string);
const json* node_with_name(const json& tree, std::string_view name);

std::string text_of(const json& node, const char* member);

// A terminal node's screen, one entry per row, trailing blanks removed.
std::vector<std::string> terminal_rows(const json& terminal);

}  // namespace test_support
