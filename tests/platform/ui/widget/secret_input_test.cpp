/*
 * Checks a one-line input for secrets, driven by key events and an in-memory clipboard. Text
 * enters through typing, pasting or set_text(), is edited only at its end, and is bounded by
 * kCapacity. Display goes through shown(), while masked() gives dots even for a field that echoes.
 * Moving a field transfers its text and empties the source.
 */
#include "platform/ui/widget/secret_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/testing/key_events.hpp"

namespace varn_ui::widget::secret_input {
namespace {

using input::NamedKey;
using namespace varn_ui::testing;

// The helpers return the general event type while handle_key() takes a key event; std::get throws
// for another kind. The reference points into the argument, so with a temporary it lasts only for
// the enclosing call and must not be stored.
const input::KeyEvent& key_of(const input::Event& event) { return std::get<input::KeyEvent>(event); }

TEST(SecretInput, EditsOnlyAtItsEndAndNeverCopiesOut) {
  struct Step {
    input::Event event;
    // Whether the field claims the key. False leaves it to the caller, and the text must then be
    // unchanged.
    bool handled;
    std::string text;  // after the step
  };
  struct Case {
    const char* name;
    // Both the clipboard's starting content and what it must still hold after the last step.
    std::string clipboard;
    std::vector<Step> steps;
  };
  // Backspace removes a whole character: "€" is three bytes and "ß" two, yet each goes in one
  // step. On an empty field it still counts as handled. Typed input containing a control character
  // is refused as a whole, so "\x1b[A" does not leave "[A" behind.
  const std::vector<Case> cases = {
      {"typing appends, Backspace takes a whole character",
       "",
       {{typed("pa"), true, "pa"},
        {typed("ß"), true, "paß"},
        {typed("€"), true, "paß€"},
        {key(NamedKey::Backspace), true, "paß"},
        {key(NamedKey::Backspace), true, "pa"},
        {key(NamedKey::Backspace), true, "p"},
        {key(NamedKey::Backspace), true, ""},
        {key(NamedKey::Backspace), true, ""}}},
      {"Ctrl+U and Ctrl+Backspace clear",
       "",
       {{typed("secret"), true, "secret"},
        {shortcut("u"), true, ""},
        {typed("again"), true, "again"},
        {key(NamedKey::Backspace, control_held), true, ""}}},
      {"a paste keeps its first line only",
       "hunter2\nrest",
       {{typed("x"), true, "x"}, {shortcut("v"), true, "xhunter2"}}},
      {"a pasted CRLF line loses its line end",
       "code\r\n",
       {{shortcut("v"), true, "code"}}},
      {"control characters are not taken",
       "",
       {{typed("ab"), true, "ab"}, {typed("\x1b[A"), true, "ab"}, {typed("\t"), true, "ab"}}},
      {"copy, cut and select-all are not the field's",
       "untouched",
       {{typed("pw"), true, "pw"},
        {shortcut("c"), false, "pw"},
        {shortcut("x"), false, "pw"},
        {shortcut("a"), false, "pw"},
        {shortcut("v"), true, "pwuntouched"}}},
      {"caret keys do nothing to the text",
       "",
       {{typed("abc"), true, "abc"},
        {key(NamedKey::ArrowLeft), false, "abc"},
        {key(NamedKey::Home), false, "abc"},
        {typed("d"), true, "abcd"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryClipboard clipboard;
    clipboard.set_text(c.clipboard);
    // One field lives through all steps of a case, so each expected text builds on the step
    // before.
    SecretInput field;
    for (const Step& step : c.steps) {
      EXPECT_EQ(field.handle_key(key_of(step.event), clipboard), step.handled);
      EXPECT_EQ(field.text(), step.text);
    }
    // Nothing the field held ever reaches the clipboard.
    EXPECT_EQ(clipboard.text(), c.clipboard);
  }
}

TEST(SecretInput, RefusesWhatDoesNotFitOrIsNotOneLineAndKeepsWhatItHad) {
  SecretInput field;
  // Filled exactly to the limit with one-byte characters, to show that the limit itself is still
  // accepted.
  const std::string full(kCapacity, 'k');
  EXPECT_TRUE(field.set_text(full));
  EXPECT_EQ(field.text(), full);
  MemoryClipboard clipboard;
  // The key is claimed although nothing is added, so it does not go on to another handler.
  EXPECT_TRUE(field.handle_key(key_of(typed("x")), clipboard));
  EXPECT_EQ(field.text(), full) << "a full field takes no more";
  // Text that is one byte too long is refused outright and not cut to fit; the old text stays.
  EXPECT_FALSE(field.set_text(std::string(kCapacity + 1, 'y')));
  EXPECT_EQ(field.text(), full);
  // Unlike a paste, which keeps the first line, set_text() rejects text with a line break
  // entirely.
  EXPECT_FALSE(field.set_text("two\nlines"));
  EXPECT_EQ(field.text(), full);
  EXPECT_TRUE(field.set_text("short"));
  EXPECT_EQ(field.text(), "short");
  field.clear();
  EXPECT_TRUE(field.empty());
}

TEST(SecretInput, ShowsDotsUnlessItEchoesAndReportsOnlyDots) {
  SecretInput hidden;
  ASSERT_TRUE(hidden.set_text("pässword"));
  // There is one dot for each character, not each byte: "pässword" has nine bytes and eight
  // characters.
  EXPECT_EQ(hidden.shown(), "••••••••");
  EXPECT_EQ(hidden.masked(), "••••••••");
  SecretInput echoed(true);
  ASSERT_TRUE(echoed.set_text("123 456"));
  EXPECT_EQ(echoed.shown(), "123 456");
  // The space counts as a character too, so "123 456" gives seven dots.
  EXPECT_EQ(echoed.masked(), "•••••••");

  // What is painted is what is shown: a hidden field puts no character of its text in the scene.
  const text_render::TextRenderer text;
  const tokens::colors::Colors colors = tokens::colors::Colors::dark();
  scene::Scene scene;
  hidden.draw(scene, text, colors, scene::Rect{0, 0, 300, 40}, true);
  echoed.draw(scene, text, colors, scene::Rect{0, 50, 300, 90}, false);
  std::vector<std::string> painted;
  for (const scene::TextRun* run : scene.text_runs()) {
    painted.push_back(run->text);
  }
  // Comparing the full list, in drawing order, also rules out an additional run that would carry
  // the hidden text.
  EXPECT_EQ(painted, (std::vector<std::string>{"••••••••", "123 456"}));
}

TEST(SecretInput, AMoveTakesTheTextAndLeavesNothingBehind) {
  SecretInput first(true);
  ASSERT_TRUE(first.set_text("answer"));
  SecretInput second(std::move(first));
  EXPECT_EQ(second.text(), "answer");
  // The echo setting moves along with the text; a default field would hide it.
  EXPECT_TRUE(second.echo());
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): moved-from is specified empty
  SecretInput third;
  ASSERT_TRUE(third.set_text("old"));
  // Assigning over a field that already has text replaces "old" and does not append to it.
  third = std::move(second);
  EXPECT_EQ(third.text(), "answer");
  EXPECT_TRUE(second.empty());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace varn_ui::widget::secret_input
