// The login question's card: what it says, typing and moving between its fields, its controls
// from outside, and that no answer is ever painted, read out or kept after it leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "remote/app/pages/session/prompt/prompt_card.hpp"
#include "tests/remote/app/pages/shell/window.hpp"

namespace remote::app::pages::session {
namespace {

using app::testing::NamedKey;
using app::testing::Window;
using varn_ui::widget::SetValue;

// The flag after each label says whether the answer may be shown while typing: the password is
// hidden, the code is echoed. The line break in the instruction is there to be split into two
// lines on the card.
ssh::LoginPrompt questions() {
  return {.id = 4,
          .kind = ssh::LoginPrompt::Kind::ServerQuestions,
          .login = "ana@build.example",
          .name = "Two-step sign-in",
          .instruction = "Enter your password,\nthen the code.",
          .fields = {{"Password: ", false}, {"Verification code: ", true}}};
}

// Neither a name nor an instruction is set, so the card has only its own closing sentence to show.
ssh::LoginPrompt password() {
  return {.id = 5,
          .kind = ssh::LoginPrompt::Kind::Password,
          .login = "ana@build.example",
          .fields = {{"Password for ana@build.example:", false}}};
}

TEST(PromptCardTexts, SayWhatIsNeededInTheServersWords) {
  struct Case {
    const char* name;
    ssh::LoginPrompt prompt;
    PromptCardTexts texts;
  };
  // Labels lose the spaces at their end, as "Passphrase for key /k:  " with its two spaces shows.
  // The kind of prompt picks the title, the closing sentence and the button: a passphrase unlocks
  // a key locally, so its text and button differ from those of the two kinds that are sent to the
  // server.
  const std::vector<Case> cases = {
      {"password", password(),
       {"Password needed", {"Sent only to this server, never saved."}, {"Password for ana@build.example:"}, "Log in"}},
      {"passphrase",
       {.kind = ssh::LoginPrompt::Kind::KeyPassphrase, .fields = {{"Passphrase for key /k:  ", false}}},
       {"Key passphrase needed", {"Unlocks the key on this device; never sent or saved."}, {"Passphrase for key /k:"},
        "Unlock key"}},
      {"server questions: title and instruction lines first, blank lines dropped", questions(),
       {"The server asks",
        {"Two-step sign-in", "Enter your password,", "then the code.", "Sent only to this server, never saved."},
        {"Password:", "Verification code:"},
        "Log in"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PromptCardTexts texts = prompt_card_texts(c.prompt);
    EXPECT_EQ(texts.title, c.texts.title);
    EXPECT_EQ(texts.lines, c.texts.lines);
    EXPECT_EQ(texts.labels, c.texts.labels);
    EXPECT_EQ(texts.submit, c.texts.submit);
  }
}

// Each test runs the whole app in a window with one SSH server. ask() puts a question up, input
// goes in through w, and results are read from the state, the painted scene or the accessible
// tree.
class PromptCard : public ::testing::Test {
 protected:
  PromptCard() : w({app::testing::profile("Build box", doc::ConnectionKind::Ssh, "build.example", 22)}) {}

  const varn_base::Uuid& server() const { return w.app->state().connections.front().id; }
  // The session is still connecting while it holds the prompt, since login has not finished.
  void ask(ssh::LoginPrompt prompt) {
    w.app->show_session(server(), DisplayOnlySession{remote::session::SessionStatus::connecting(), std::move(prompt)});
  }
  const PromptAnswers& answers() const { return w.app->frame().session_page.prompt_answers; }
  // This reads the tree held by the window, so the tests run w.frame() after a change before they
  // look at it.
  const varn_ui::a11y::AccessNode* node(std::string_view id) const { return w.tree.find(id); }
  // A run counts if it merely contains the text, so a secret painted inside a longer string is
  // found too.
  bool painted_anywhere(const varn_ui::scene::Scene& scene, std::string_view text) const {
    return std::ranges::any_of(scene.text_runs(),
                               [&](const varn_ui::scene::TextRun* run) { return run->text.find(text) != std::string::npos; });
  }

  Window w;
};

TEST_F(PromptCard, TypedAnswersShowAsDotsMoveWithTabAndLeaveWithEnter) {
  ask(questions());
  auto scene = w.frame();
  for (const char* text : {"The server asks", "Two-step sign-in", "Enter your password,", "then the code.",
                           "Sent only to this server, never saved.", "Password:", "Verification code:", "Cancel",
                           "Log in"}) {
    EXPECT_TRUE(scene.find_text(text)) << text;
  }
  EXPECT_FALSE(scene.find_text("Connecting…")) << "the card takes the connecting card's place";
  ASSERT_TRUE(node("remote.prompt.answer:0"));
  // The first field has the focus without any click.
  EXPECT_EQ(node("remote.prompt.answer:0")->states.focused, true);

  w.type("hunter2");
  EXPECT_TRUE(w.key(NamedKey::Tab));
  w.type("123456");
  scene = w.frame();
  // Seven dots stand for the seven characters of the hidden answer.
  EXPECT_TRUE(scene.find_text("•••••••"));
  EXPECT_TRUE(scene.find_text("123456")) << "the server let the code echo";
  EXPECT_FALSE(painted_anywhere(scene, "hunter2"));
  EXPECT_EQ(node("remote.prompt.answer:0")->value, "•••••••");
  EXPECT_EQ(node("remote.prompt.answer:1")->value, "••••••") << "assistive tools get dots even for an echoed answer";
  EXPECT_EQ(node("remote.prompt.answer:1")->states.focused, true);
  EXPECT_EQ(w.app->state().search_text, "") << "typing stayed in the card";

  EXPECT_TRUE(w.key(NamedKey::Tab, {.shift = true}));
  // Shift+Tab goes back to the first field, so that Enter can be tried both there and in the last
  // one.
  EXPECT_EQ(w.app->state().asking()->prompt_focus, 0u);
  EXPECT_TRUE(w.key(NamedKey::Enter));
  EXPECT_EQ(w.app->state().asking()->prompt_focus, 1u) << "Enter moves on from a field that is not the last";
  EXPECT_TRUE(w.key(NamedKey::Enter));
  EXPECT_FALSE(w.app->state().asking()) << "Enter in the last field sends the answers";
  EXPECT_TRUE(answers().fields.empty()) << "the answers went with the question";
  scene = w.frame();
  EXPECT_TRUE(scene.find_text("Connecting…"));
  EXPECT_FALSE(node("remote.prompt"));
}

TEST_F(PromptCard, ClicksFocusAFieldAndCancelEndsTheQuestion) {
  ask(questions());
  w.frame();
  // The bounds are copied out of the tree, and the click then goes to the middle of the field as
  // it was painted.
  const auto second = node("remote.prompt.answer:1")->bounds;
  ASSERT_TRUE(second);
  w.click(second->center());
  EXPECT_EQ(w.app->state().asking()->prompt_focus, 1u);
  w.frame();
  const auto cancel = node("remote.prompt.cancel")->bounds;
  ASSERT_TRUE(cancel);
  w.click(cancel->center());
  EXPECT_FALSE(w.app->state().asking());

  // A second question can be put up after the first was cancelled, and it starts afresh.
  ask(password());
  w.frame();
  // Something has to be typed first, or the check that Escape forgets the answers would prove
  // little.
  w.type("x");
  EXPECT_TRUE(w.key(NamedKey::Escape));
  EXPECT_FALSE(w.app->state().asking()) << "Escape cancels";
  EXPECT_TRUE(answers().fields.empty());
}

TEST_F(PromptCard, OutsideCallersAnswerThroughTheCardsControls) {
  ask(password());
  w.frame();
  // A value set from outside ends up in the same answer field that typing fills, and it reads back
  // only as dots.
  EXPECT_TRUE(w.app->control("remote.prompt.answer:0", SetValue{"s3cret"}));
  ASSERT_EQ(answers().fields.size(), 1u);
  EXPECT_EQ(answers().fields[0].text(), "s3cret");
  w.frame();
  EXPECT_EQ(node("remote.prompt.answer:0")->value, "••••••");

  EXPECT_FALSE(w.app->control("remote.prompt.answer:0", SetValue{"two\nlines"})) << "an answer is one line";
  // A refused value leaves the earlier answer as it was; no part of the two lines is kept.
  EXPECT_EQ(answers().fields[0].text(), "s3cret");
  EXPECT_FALSE(w.app->control("remote.prompt.answer:1", SetValue{"x"})) << "there is no second field";
  EXPECT_FALSE(w.app->control("remote.prompt.submit", SetValue{"x"})) << "a button takes no value";

  EXPECT_TRUE(w.app->control("remote.prompt.submit", varn_ui::widget::Activate{}));
  EXPECT_FALSE(w.app->state().asking());
  EXPECT_TRUE(answers().fields.empty());
  // Once the question is gone its ids are refused, so a late call cannot answer or cancel
  // anything.
  for (const char* id : {"remote.prompt.submit", "remote.prompt.cancel", "remote.prompt.answer:0"}) {
    EXPECT_FALSE(w.app->control(id, varn_ui::widget::Activate{})) << id << " with no question waiting";
  }
}

TEST_F(PromptCard, TheListDoesNotTakeTheCardsKeysButTheQuestionWaits) {
  ask(password());
  w.frame();
  // Going to the list hides the card but does not end the session or its question.
  w.app->activate(target::ShowList{});
  w.frame();
  w.type("ab");
  EXPECT_EQ(answers().fields.size(), 1u);
  EXPECT_EQ(answers().fields[0].text(), "") << "typing on the list is not an answer";
  // Outside callers are held to the same rule as the keyboard: no answer is taken while the card
  // is not on show.
  EXPECT_FALSE(w.app->control("remote.prompt.answer:0", SetValue{"x"}));
  // The prompt is read from the active session's own entry, where it stays whichever page is
  // showing.
  ASSERT_TRUE(w.app->state().sessions.active_entry()->prompt) << "the question still waits";
}

}  // namespace
}  // namespace remote::app::pages::session
