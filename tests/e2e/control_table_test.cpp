// Ids of the control table are handled as the table says whether or not the window painted
// them: the list row's delete (the delete button is painted only on the edit form), a connect
// for a connection that no longer exists, and RDP on the form (no RDP segment is painted).
#include <gtest/gtest.h>

#include "platform/base/uuid.hpp"
#include "tests/e2e/driven_program.hpp"

namespace remote::e2e {
namespace {

TEST_F(DrivenProgram, TableIdsThatTheWindowDoesNotPaintAreHandled) {
  const auto id = save_new_profile({{"remote.field:name", "Lab box"}, {"remote.field:host", "lab.example.test"}},
                                   "Lab box");
  ASSERT_TRUE(id) << id.error();
  const std::string row = "remote.connection:" + *id;

  // From the list, where only the edit form paints a Delete button.
  const auto listed = status();
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->value("page", ""), "list") << listed->dump();
  const auto list = tree();
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(node_with_id(*list, row + ":delete"), nullptr) << "the list paints no delete control";
  const auto pressed = ctl({"press", row + ":delete"});
  ASSERT_TRUE(pressed) << pressed.error();
  const auto asked = wait_for("--name", "Delete Lab box?");
  ASSERT_TRUE(asked) << asked.error();
  const auto cancelled = ctl({"press", "remote.confirmation.cancel"});
  ASSERT_TRUE(cancelled) << cancelled.error();
  const auto kept = stored_connections();
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->size(), 1u) << kept->dump();

  // A connect for an id the list does not hold says so instead of being refused.
  const std::string unknown = varn_base::Uuid::generate_v4().to_string();
  const auto connect = ctl({"press", "remote.connection:" + unknown + ":connect"});
  ASSERT_TRUE(connect) << connect.error();
  const auto notice = wait_for("--name", "That saved connection no longer exists.");
  ASSERT_TRUE(notice) << notice.error();

  // RDP on the new-connection form, whose protocol segments leave RDP out.
  const auto opened = ctl({"press", "remote.connection.new"});
  ASSERT_TRUE(opened) << opened.error();
  const auto form = tree();
  ASSERT_TRUE(form) << form.error();
  ASSERT_EQ(node_with_id(*form, "remote.kind:RDP"), nullptr) << "the form paints no RDP segment";
  const auto rdp = ctl({"press", "remote.kind:RDP"});
  ASSERT_TRUE(rdp) << rdp.error();
  const auto selected = tree();
  ASSERT_TRUE(selected) << selected.error();
  EXPECT_NE(node_with_key(*selected, "remote.form.legacy-rdp"), nullptr) << selected->dump();

  // Ids outside the table are still refused.
  const ToolRun refused = remote_ctl({"press", "remote.kind-of:RDP"});
  EXPECT_EQ(refused.status, 1) << refused.describe();
}

}  // namespace
}  // namespace remote::e2e
