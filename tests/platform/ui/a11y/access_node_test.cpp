/*
 * Checks how accessibility nodes get their identity, how a tree of them is searched, and how it is
 * written as JSON. A node's numeric key is a hash of its key string; a control also exposes that
 * string as its id, and the id is what the search goes by. Children are moved into their parent,
 * so a subtree is completed before it is attached.
 */
#include "platform/ui/a11y/access_node.hpp"

#include <gtest/gtest.h>

#include "platform/ui/a11y/access_json.hpp"

namespace varn_ui::a11y {
namespace {

// The closing 0xFF byte never occurs in valid UTF-8. With it, the empty string still hashes one
// byte, and the accented case hashes six: five of text, then 0xFF.
TEST(NodeKey, IsFnv1aOfTheKeyStringFollowedByOneFfByte) {
  // Values computed independently (64-bit FNV-1a over the bytes plus 0xFF).
  struct Case {
    std::string key_string;
    std::uint64_t key;
  };
  const Case cases[] = {
      {"", 0xaf64724c8602eb6eULL},
      {"a", 0x089bc907b544c769ULL},
      {"remote.nav.toggle", 0x4423fd9cbbc9033fULL},
      {"remote.action.notice", 0x7c33d88db861396eULL},
      {"caf\xc3\xa9", 0x8722bfeed3c2df82ULL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_key(c.key_string), c.key) << c.key_string;
  }
}

TEST(AccessNode, ControlsAreInvocableAndKeyedNodesAreNot) {
  const AccessNode button = AccessNode::control(Role::Button, "remote.nav.toggle", "Open navigation");
  EXPECT_EQ(button.id(), "remote.nav.toggle");
  EXPECT_EQ(button.key, node_key("remote.nav.toggle"));
  const AccessNode text = AccessNode::keyed(Role::StaticText, "remote.action.notice", "Saved");
  EXPECT_EQ(text.id(), std::nullopt);
  EXPECT_EQ(text.key, node_key("remote.action.notice"));
}

TEST(AccessNode, FindSearchesTheWholeTree) {
  AccessNode root = AccessNode::keyed(Role::Window, "w", "Window");
  AccessNode group = AccessNode::keyed(Role::Group, "g", "Group");
  group.with_child(AccessNode::control(Role::Button, "g.b", "Deep"));
  root.with_child(std::move(group));
  // Fatal, because the next line dereferences the result. The button sits two levels below the
  // root, so looking at direct children alone would miss it.
  ASSERT_NE(root.find("g.b"), nullptr);
  EXPECT_EQ(root.find("g.b")->name, "Deep");
  EXPECT_EQ(root.find("missing"), nullptr);
}

TEST(AccessJson, WritesRolesStatesBoundsIdsAndChildren) {
  AccessNode root = AccessNode::keyed(Role::Toolbar, "remote.nav", "Remote navigation");
  AccessNode toggle = AccessNode::control(Role::ToggleButton, "remote.session.scale", "Scale");
  toggle.states.checked = true;
  toggle.with_description("Scale remote desktop to fit").with_bounds(scene::Rect{1, 2, 3, 4});
  root.with_child(std::move(toggle));
  const auto json = to_json(root);
  EXPECT_EQ(json["role"], "toolbar");
  EXPECT_EQ(json["key_string"], "remote.nav");
  // Unset parts are left out, not written as null. They are tested with contains because
  // operator[] on a const json object must not be given a missing key.
  EXPECT_FALSE(json.contains("id"));
  EXPECT_FALSE(json.contains("states"));
  EXPECT_FALSE(json.contains("bounds"));
  const auto& child = json["children"][0];
  EXPECT_EQ(child["role"], "toggle_button");
  EXPECT_EQ(child["id"], "remote.session.scale");
  EXPECT_EQ(child["description"], "Scale remote desktop to fit");
  EXPECT_EQ(child["states"]["checked"], true);
  EXPECT_EQ(child["bounds"], nlohmann::ordered_json({1.0, 2.0, 3.0, 4.0}));
  // Sixteen hexadecimal digits plus the terminator. The zero padding matters for keys such as
  // 0x089bc907b544c769, which would otherwise print as 15 digits.
  char expected_key[17];
  std::snprintf(expected_key, sizeof expected_key, "%016llx",
                static_cast<unsigned long long>(node_key("remote.session.scale")));
  EXPECT_EQ(child["key"], expected_key);
}

}  // namespace
}  // namespace varn_ui::a11y
