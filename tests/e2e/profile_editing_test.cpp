// A saved profile's life through the window's controls: an empty form saves nothing, a rename
// through the edit form keeps the id and every other field, the star sets the favourite, and
// the delete confirmation removes it only when confirmed. The store is read after every step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/driven_program.hpp"

namespace remote::e2e {
namespace {

TEST_F(DrivenProgram, AnEmptyFormSavesNothingAndNamesWhatIsMissing) {
  const auto opened = ctl({"press", "remote.connection.new"});
  ASSERT_TRUE(opened) << opened.error();
  // The press itself succeeds although nothing is saved: the control was handled, and the refusal
  // shows only in the page, the form's problems and the store checked below.
  const auto saved = ctl({"press", "remote.form.save"});
  ASSERT_TRUE(saved) << saved.error();
  const auto after = status();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->value("page", ""), "new") << after->dump();
  const auto form = tree();
  ASSERT_TRUE(form) << form.error();
  const json* problems = node_with_key(*form, "remote.form.problems");
  ASSERT_NE(problems, nullptr) << form->dump();
  // The problems node carries its message in its accessible name, and a part of it is enough,
  // since other missing fields may be listed too.
  EXPECT_TRUE(text_of(*problems, "name").contains("Name is required")) << problems->dump();
  const auto stored = stored_connections();
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_TRUE(stored->empty()) << stored->dump();

  const auto cancelled = ctl({"press", "remote.form.cancel"});
  ASSERT_TRUE(cancelled) << cancelled.error();
  const auto listed = status();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->value("page", ""), "list") << listed->dump();
}

// A save the document would refuse is a problem on the form, which stays open with every value.
TEST_F(DrivenProgram, ANameTooLongOrAControlCharacterInTheHostKeepsTheFormOpenWithAProblem) {
  // One byte over the limit: 64 * 1024 + 1 is 65537, against the 65536 named in the message.
  const std::string too_long(64 * 1024 + 1, 'n');
  struct Case {
    std::string name;
    std::string host;
    std::string problem;
  };
  // C2 85 is the UTF-8 form of U+0085, a C1 control. It passes the set step, unlike the C0 control
  // in the next test, and is caught only by Save. The literal is split because the "e" after it is
  // a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {too_long, "box.example.test", "Name is too long: at most 65536 bytes"},
      {"Box", "box\xC2\x85" "example.test", "Host must not contain control characters"},
  };
  // Both cases run in one program, so each has to open its own form and close it again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    for (const auto& step : std::vector<std::vector<std::string>>{{"press", "remote.connection.new"},
                                                                   {"set", "remote.field:name", c.name},
                                                                   {"set", "remote.field:host", c.host},
                                                                   {"press", "remote.form.save"}}) {
      // Every step has to be accepted, Save included; a refused set would mean that the case never
      // reached the check it is about.
      const auto done = ctl(step);
      ASSERT_TRUE(done) << done.error();
    }
    const auto after = status();
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->value("page", ""), "new") << "the form closed as if the save had worked";
    const auto form = tree();
    ASSERT_TRUE(form) << form.error();
    const json* problems = node_with_key(*form, "remote.form.problems");
    ASSERT_NE(problems, nullptr);
    EXPECT_TRUE(text_of(*problems, "name").contains(c.problem)) << text_of(*problems, "name");
    const json* name = node_with_id(*form, "remote.field:name");
    ASSERT_NE(name, nullptr);
    // Comparing lengths shows whether the long name was cut, and a failure prints two numbers
    // instead of 65537 letters.
    EXPECT_EQ(text_of(*name, "value").size(), c.name.size()) << "the typed name was kept";
    const auto stored = stored_connections();
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_TRUE(stored->empty()) << stored->dump();
    // Leaves the form, so that the next case starts with a new one and not on top of these values.
    const auto cancelled = ctl({"press", "remote.form.cancel"});
    ASSERT_TRUE(cancelled) << cancelled.error();
  }
}

// The field would drop a C0 control without a word: the caller is refused and told instead.
TEST_F(DrivenProgram, AControlCharacterSetIntoAFieldIsRefusedAndChangesNothing) {
  // A good host goes in first, so that "nothing was changed" can be told apart from a field that
  // was emptied.
  for (const auto& step : std::vector<std::vector<std::string>>{{"press", "remote.connection.new"},
                                                                 {"set", "remote.field:host", "box.example.test"}}) {
    const auto done = ctl(step);
    ASSERT_TRUE(done) << done.error();
  }
  // Uses remote_ctl and not ctl, because exit status 1 is the wanted result here and ctl would
  // turn it into an error.
  const ToolRun refused = remote_ctl({"set", "remote.field:host", "box\x01example.test"});
  EXPECT_EQ(refused.status, 1) << refused.describe();
  const auto notice = wait_for("--name", "Control characters cannot be entered into a field; nothing was changed.");
  ASSERT_TRUE(notice) << notice.error();
  const auto form = tree();
  ASSERT_TRUE(form) << form.error();
  const json* host = node_with_id(*form, "remote.field:host");
  ASSERT_NE(host, nullptr);
  // The earlier host is still there in full: the refused text was neither stored in part nor
  // entered with the control character dropped.
  EXPECT_EQ(text_of(*host, "value"), "box.example.test");
  // A line feed is no stranger to a pasted line: it becomes a space.
  const auto pasted = ctl({"set", "remote.field:name", "Build\nbox"});
  ASSERT_TRUE(pasted) << pasted.error();
  const auto named = tree();
  ASSERT_TRUE(named) << named.error();
  const json* name = node_with_id(*named, "remote.field:name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(text_of(*name, "value"), "Build box");
}

// Takes one profile through its whole life in a single program run; each part relies on the state
// the one before it left behind.
TEST_F(DrivenProgram, AProfileIsRenamedFavouritedAndDeletedThroughTheWindowControls) {
  const auto id = save_new_profile({{"remote.field:name", "Build box"},
                                    {"remote.field:host", "build.example.test"},
                                    {"remote.field:port", "2222"},
                                    {"remote.field:user", "ops"},
                                    {"remote.field:group", "Lab"}},
                                   "Build box");
  ASSERT_TRUE(id) << id.error();
  // Leaves out the name and the favourite mark, the two things this test changes, so the same
  // object can be compared after every step. The port is typed as text but stored as the number
  // 2222, and kind and auth were never set: they are what the form starts with.
  const json unchanged = {{"id", *id},         {"host", "build.example.test"},
                          {"port", 2222},      {"user", "ops"},
                          {"group", "Lab"},    {"kind", "SSH"},
                          {"auth", "Password"}};
  const auto created = stored_connection(
      *id, [](const json&) { return true; }, "the new profile");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(mismatches(*created, unchanged), "");
  // The fallback is true on purpose: a profile stored without the member would fail here, so false
  // has to be written out.
  EXPECT_EQ(created->value("favorite", true), false);

  // Rename through the edit form, which opens filled from the stored profile.
  const auto edit = ctl({"press", "remote.connection:" + *id + ":edit"});
  ASSERT_TRUE(edit) << edit.error();
  const auto form = tree();
  ASSERT_TRUE(form) << form.error();
  const json* name_field = node_with_id(*form, "remote.field:name");
  ASSERT_NE(name_field, nullptr) << form->dump();
  EXPECT_EQ(text_of(*name_field, "value"), "Build box");
  const auto typed = ctl({"set", "remote.field:name", "Release box"});
  ASSERT_TRUE(typed) << typed.error();
  const auto saved = ctl({"press", "remote.form.save"});
  ASSERT_TRUE(saved) << saved.error();
  // The predicate looks only at the name, so the other fields are compared separately, on the very
  // reading in which the new name appeared.
  const auto renamed = stored_connection(
      *id, [](const json& profile) { return text_of(profile, "name") == "Release box"; }, "the rename");
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(mismatches(*renamed, unchanged), "");
  // Looking a profile up by id would not notice a second copy beside it; the count does.
  const auto after_rename = stored_connections();
  ASSERT_TRUE(after_rename) << after_rename.error();
  EXPECT_EQ(after_rename->size(), 1u) << "a rename must not add a profile: " << after_rename->dump();

  const std::string row = "remote.connection:" + *id;
  const auto starred = ctl({"press", row + ":favorite"});
  ASSERT_TRUE(starred) << starred.error();
  // Here the fallback is false, so a profile without the member counts as not yet starred and the
  // polling goes on.
  const auto favourite = stored_connection(
      *id, [](const json& profile) { return profile.value("favorite", false); }, "the favourite");
  ASSERT_TRUE(favourite) << favourite.error();
  EXPECT_EQ(mismatches(*favourite, unchanged), "");
  EXPECT_EQ(text_of(*favourite, "name"), "Release box");
  // The row's star follows the store.
  const auto star_shown =
      poll([&] { return tree(); },
           [&](const json& shown) {
             // A row that is missing, or a star without states, reads as unchecked and is tried
             // again until the limit, instead of throwing.
             const json* star = node_with_id(shown, row + ":favorite");
             return star != nullptr && star->value("states", json::object()).value("checked", false);
           },
           "a checked star on the row");
  EXPECT_TRUE(star_shown) << star_shown.error();

  // The delete flow starts from the edit form's Delete button; cancelling it keeps the profile.
  const auto edit_again = ctl({"press", row + ":edit"});
  ASSERT_TRUE(edit_again) << edit_again.error();
  // Used for both the cancelled and the confirmed deletion. It waits for the question, so that the
  // next press finds the dialog open; the second call also shows that Delete still works after a
  // cancel, without pressing Edit again.
  const auto open_delete_dialog = [&]() -> std::expected<void, std::string> {
    if (auto pressed = ctl({"press", row + ":delete"}); !pressed) {
      return pressed;
    }
    return wait_for("--name", "Delete Release box?");
  };
  const auto asked = open_delete_dialog();
  ASSERT_TRUE(asked) << asked.error();
  const auto cancelled = ctl({"press", "remote.confirmation.cancel"});
  ASSERT_TRUE(cancelled) << cancelled.error();
  // The notice is awaited before the store is read: an unchanged store would prove nothing if the
  // cancel had not been handled yet.
  const auto kept = wait_for("--name", "Action cancelled. No connection or profile was changed.");
  ASSERT_TRUE(kept) << kept.error();
  const auto still_there = stored_connections();
  ASSERT_TRUE(still_there) << still_there.error();
  EXPECT_EQ(still_there->size(), 1u) << still_there->dump();

  const auto asked_again = open_delete_dialog();
  ASSERT_TRUE(asked_again) << asked_again.error();
  const auto confirmed = ctl({"press", "remote.confirmation.confirm"});
  ASSERT_TRUE(confirmed) << confirmed.error();
  // The store is polled, not read once, so the write may finish after the press returns. Empty is
  // the right test because this was the only profile.
  const auto gone = poll([&] { return stored_connections(); }, [](const json& all) { return all.empty(); },
                         "the deletion in the store");
  ASSERT_TRUE(gone) << gone.error();

  // The dialog is closed: a second confirmation is refused and cannot act twice.
  const ToolRun again = remote_ctl({"press", "remote.confirmation.confirm"});
  EXPECT_EQ(again.status, 1) << again.describe();
  // The exit status alone does not say why the press failed; the message ties it to a control that
  // nothing handled.
  EXPECT_TRUE(again.err.contains("not handled")) << again.describe();

  // The form does not stay open on the removed profile, where a Save would store it again: the
  // list is shown, without it and with nothing selected.
  const auto listed = status();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->value("page", ""), "list") << listed->dump();
  // Passes when the member is missing as well as when it is null; an id left over from the removed
  // profile fails.
  EXPECT_TRUE(listed->value("selected", json()).is_null()) << listed->dump();
  const auto list = tree();
  ASSERT_TRUE(list) << list.error();
  // The row is looked up by the profile's id, so a leftover row would be found whatever name it
  // showed.
  EXPECT_EQ(node_with_id(*list, row + ":select"), nullptr) << list->dump();
}

}  // namespace
}  // namespace remote::e2e
