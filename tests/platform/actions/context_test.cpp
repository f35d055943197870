/*
 * Pins down three small helpers: turning a code identifier into a readable label, completing one
 * action context from another, and reading a text argument out of JSON. Each test builds its own
 * inputs and compares results by value, so none depends on another.
 */
#include "platform/actions/context.hpp"

#include <gtest/gtest.h>

#include "platform/actions/action_args.hpp"

namespace varn_actions {
namespace {

TEST(HumanizeIdentifier, WordsAcronymsAndDigits) {
  // In "OpenSSHKey2" the K followed by a lower-case letter ends the acronym, SSH keeps its
  // capitals and the digit stands alone, giving "Open SSH key 2".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SetFavorite", "Set favorite"},
      {"UpsertConnection", "Upsert connection"},
      {"NewConnectionForm", "New connection form"},
      {"ShowConnections", "Show connections"},
      {"TrustSshHostKey", "Trust ssh host key"},
      {"send_text", "Send text"},
      {"forget-host-key", "Forget host key"},
      {"HTTPServer", "HTTP server"},
      {"OpenSSHKey2", "Open SSH key 2"},
      {"Vnc2Fast", "Vnc 2 fast"},
      {"RFB38", "RFB 38"},
      {"utf8Text", "Utf 8 text"},
      {"X", "X"},
      {"x", "X"},
      {"already spaced  words", "Already spaced words"},
      {"__Lead", "Lead"},
      {"", ""},
  };
  for (const auto& [identifier, label] : cases) {
    EXPECT_EQ(context::humanize_identifier(identifier), label) << identifier;
  }
}

TEST(ActionContext, EnrichedByFillsOnlyWhatIsMissing) {
  // Only the first field is absent here, so the host's label and title must not replace the ones
  // given.
  const context::ActionContext given{std::nullopt, "Remote", "Set favorite"};
  const context::ActionContext host{"io.varn.host", "Host", "Host label"};
  EXPECT_EQ(given.enriched_by(host), (context::ActionContext{"io.varn.host", "Remote", "Set favorite"}));
  EXPECT_EQ(context::ActionContext{}.enriched_by(host), host);
  EXPECT_EQ(given.enriched_by(context::ActionContext{}), given);
}

TEST(ActionArgs, TextReadsOnlyStringArguments) {
  const params::ActionArgs args(nlohmann::json{{"value", "new"}, {"count", 3}, {"empty", ""}});
  EXPECT_EQ(args.text("value"), "new");
  EXPECT_EQ(args.text("empty"), "");
  // A number is not converted to "3"; it reads the same as a missing argument, while an empty
  // string stays a present value.
  EXPECT_EQ(args.text("count"), std::nullopt);
  EXPECT_EQ(args.text("missing"), std::nullopt);
  EXPECT_EQ(params::ActionArgs(nlohmann::json::array({"value"})).text("value"), std::nullopt);
}

}  // namespace
}  // namespace varn_actions
