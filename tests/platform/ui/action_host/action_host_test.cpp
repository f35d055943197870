/*
 * Follows a typed value through the action host: it is encoded to a payload, matched to a
 * registered handler by type name, decoded, and applied to a document. Around that path the tests
 * check which context is remembered, what a bound journal records, and that a failure at encoding,
 * lookup or decoding changes nothing and logs one warning.
 */
#include "platform/ui/action_host/action_host.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/doc/document.hpp"

namespace test_actions {

// A value the host can dispatch; "unencodable" fails to encode.
struct Note {
  std::string text;
};

// Declared in the namespace of Note so that argument-dependent lookup can find it from the host's
// code.
std::expected<std::string, std::string> to_action_payload(const Note& note) {
  if (note.text == "unencodable")
    return std::unexpected(std::string("cannot encode"));
  return note.text;
}

}  // namespace test_actions

namespace varn_ui::action_host {
namespace {

using varn_actions::context::ActionContext;

// The registry and the log are declared before the host, so they exist when it is built and are
// destroyed after it; the host uses the registry through a pointer and the log through a captured
// this.
struct HostFixture : testing::Test {
  HostFixture() {
    // Non-fatal, since the fatal assertions return a value and cannot be used in a constructor.
    EXPECT_TRUE(registry.register_typed<std::string>(
        "note", {.decode = [](std::string_view payload) -> std::expected<std::string, std::string> {
                   // "!" passes encoding and is refused only here, which lets a test reach the
                   // decoding failure separately from the encoding one.
                   if (payload == "!")
                     return std::unexpected(std::string("bad note"));
                   return std::string(payload);
                 },
                 .apply =
                     [](varn_doc::Document& document, const std::string& text) {
                       return document.put(varn_doc::ObjId::root(), "note", text);
                     }}));
    host.set_registry(&registry);
  }

  varn_actions::registry::Registry registry;
  std::vector<LogRecord> log;
  ActionHost host{[this](const LogRecord& record) { log.push_back(record); }};
  varn_doc::Document document = varn_doc::Document::with_random_actor();
};

TEST_F(HostFixture, DispatchAppliesAndMergesTheGivenContextWithTheHosts) {
  host.set_context(ActionContext{"io.varn.host", "Host", "Host label"});
  ASSERT_TRUE(host.dispatch(document, "note", test_actions::Note{"hello"},
                            ActionContext{std::nullopt, "Remote", "Set favorite"}));
  // The merge goes field by field: the missing first field comes from the host, while the two
  // given labels replace the host's.
  EXPECT_EQ(host.transport().last_context(), (ActionContext{"io.varn.host", "Remote", "Set favorite"}));
  ASSERT_TRUE(host.dispatch(document, "note", test_actions::Note{"again"}, std::nullopt));
  EXPECT_EQ(host.transport().last_context(), (ActionContext{"io.varn.host", "Host", "Host label"}))
      << "without a given context the host's own is used";
  EXPECT_TRUE(log.empty());
}

TEST_F(HostFixture, ABindingRecordsHeadsBeforeAndAfter) {
  ASSERT_TRUE(host.dispatch(document, "note", test_actions::Note{"unbound"}, std::nullopt));
  bound_dispatch::Binding binding;
  host.bind(&binding);
  // Taken after the unbound dispatch, so the recorded heads must span the bound write alone.
  const auto before = document.heads();
  ASSERT_TRUE(host.dispatch(document, "note", test_actions::Note{"bound"}, ActionContext{"a", "b", "c"}));
  ASSERT_EQ(binding.journal().size(), 1u) << "only dispatches while bound are reported";
  const auto& record = binding.journal()[0];
  EXPECT_EQ(record.action, (varn_actions::EncodedAction{"note", "bound"}));
  EXPECT_EQ(record.heads_before, before);
  EXPECT_EQ(record.heads_after, document.heads());
  EXPECT_NE(record.heads_after, record.heads_before);
  EXPECT_EQ(std::vector<std::uint8_t>(document.actor_bytes().begin(), document.actor_bytes().end()),
            record.actor);
  EXPECT_EQ(record.context, (ActionContext{"a", "b", "c"}));
}

TEST_F(HostFixture, EveryFailureLeavesTheDocumentAndWritesOneWarning) {
  ASSERT_TRUE(host.dispatch(document, "note", test_actions::Note{"kept"}, std::nullopt));
  // One successful write comes first, so the comparison at the end is against a document that
  // already has history.
  const auto heads = document.heads();
  bound_dispatch::Binding binding;
  host.bind(&binding);
  struct Case {
    const char* why;
    std::string type_name;
    test_actions::Note note;
    std::string error;
  };
  // One case per stage: encoding, decoding, and finding the handler. A decoding error gains a
  // prefix naming the action type, while an encoding error is logged as it stands.
  const Case cases[] = {
      {"the value does not encode", "note", {"unencodable"}, "cannot encode"},
      {"the payload does not decode", "note", {"!"}, "invalid note payload: bad note"},
      {"nobody handles the type", "other", {"x"}, "no handler for action type \"other\""},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the count of one below belongs to this dispatch alone.
    log.clear();
    EXPECT_FALSE(host.dispatch(document, c.type_name, c.note, std::nullopt)) << c.why;
    ASSERT_EQ(log.size(), 1u) << c.why;
    EXPECT_EQ(log[0].level, LogLevel::Warning);
    EXPECT_EQ(log[0].message, "action dispatch failed");
    EXPECT_EQ(log[0].error, c.error) << c.why;
  }
  // Checked after all the cases, with the binding still attached: failed dispatches add neither a
  // change nor a journal record.
  EXPECT_EQ(document.heads(), heads);
  EXPECT_TRUE(binding.journal().empty());
}

}  // namespace
}  // namespace varn_ui::action_host
