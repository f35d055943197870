/*
 * Checks a single-line text field through the events it receives: typing, deletion, caret
 * movement, selection, clipboard, pointer and drawing. Caret positions are byte offsets into UTF-8
 * text, and every edit or movement works in whole characters. The field must be laid out and
 * focused before it takes input, which the fixture does for each test. Events go through send(),
 * whose result tells whether the field used the event and whether its text changed.
 */
#include "platform/ui/widget/text_input.hpp"

#include <gtest/gtest.h>

#include "platform/ui/testing/key_events.hpp"

namespace varn_ui::widget::text_input {
namespace {

using input::NamedKey;
using namespace varn_ui::testing;

// The renderer and clipboard are members because the field receives them anew with each event and
// does not have to own them.
class TextInputTest : public ::testing::Test {
 protected:
  TextInputTest() : field("placeholder") {
    // The field spans x from 100 to 400 and y from 10 to 50. Pointer tests add 100 to a text
    // offset to get a window position.
    field.layout(scene::Rect{100.0, 10.0, 400.0, 50.0}, text);
    field.focus();
  }

  EditResult send(const input::Event& event) { return field.handle_event(event, text, clipboard); }
  // Sends one byte per event, so it suits ASCII only; a multi-byte character would be split into
  // invalid pieces.
  void type(std::string_view characters) {
    for (const char c : characters) {
      send(typed(std::string(1, c)));
    }
  }

  const text_render::TextRenderer text;
  MemoryClipboard clipboard;
  TextInput field;
};

TEST_F(TextInputTest, TypingInsertsAtTheCaretAndReportsTheChange) {
  EXPECT_TRUE(send(typed("h")).text_changed);
  send(typed("é"));
  send(typed("llo"));
  EXPECT_EQ(field.text(), "héllo");
  EXPECT_EQ(field.caret(), field.text().size());
  send(key(NamedKey::Home));
  const EditResult result = send(typed("¡"));
  EXPECT_TRUE(result.handled);
  EXPECT_EQ(field.text(), "¡héllo");
  // The caret ends up behind the inserted character, at offset 2, because "¡" takes two bytes.
  EXPECT_EQ(field.caret(), std::string("¡").size());
}

TEST_F(TextInputTest, BackspaceAndDeleteRemoveWholeCharacters) {
  // The characters take one, two, three and four bytes, so each UTF-8 length is removed once.
  send(typed("aé€😀"));
  send(key(NamedKey::Backspace));
  EXPECT_EQ(field.text(), "aé€");
  send(key(NamedKey::Backspace));
  EXPECT_EQ(field.text(), "aé");
  send(key(NamedKey::Backspace));
  EXPECT_EQ(field.text(), "a");
  send(key(NamedKey::Backspace));
  send(key(NamedKey::Backspace));  // at the start: nothing left to remove, no crash
  EXPECT_EQ(field.text(), "");

  field.set_text("xé😀y");
  send(key(NamedKey::Home));
  send(key(NamedKey::ArrowRight));
  EXPECT_EQ(field.caret(), 1u);
  // Delete takes the character after the caret and leaves the caret where it is, so repeating it
  // removes "é" and then the emoji.
  send(key(NamedKey::Delete));
  EXPECT_EQ(field.text(), "x😀y");
  send(key(NamedKey::Delete));
  EXPECT_EQ(field.text(), "xy");
  send(key(NamedKey::End));
  // At the end there is nothing after the caret, so no change is reported.
  EXPECT_FALSE(send(key(NamedKey::Delete)).text_changed);
}

TEST_F(TextInputTest, ArrowsStepOverMultiByteCharacters) {
  // set_text() leaves the caret at the end, offset 6. The emoji covers offsets 1 to 4, so the
  // caret goes from 5 straight to 1 and never stops inside it.
  field.set_text("a😀b");
  send(key(NamedKey::ArrowLeft));
  EXPECT_EQ(field.caret(), 5u);
  send(key(NamedKey::ArrowLeft));
  EXPECT_EQ(field.caret(), 1u);
  send(key(NamedKey::ArrowLeft));
  // One step more than there are characters: the caret stays at 0.
  send(key(NamedKey::ArrowLeft));
  EXPECT_EQ(field.caret(), 0u);
  send(key(NamedKey::ArrowRight));
  send(key(NamedKey::ArrowRight));
  EXPECT_EQ(field.caret(), 5u);
}

TEST_F(TextInputTest, ShiftArrowsSelectAndTypingReplacesTheSelection) {
  field.set_text("hello world");
  send(key(NamedKey::ArrowLeft, shift_held));
  send(key(NamedKey::ArrowLeft, shift_held));
  ASSERT_TRUE(field.selection());
  EXPECT_EQ(field.selected_text(), "ld");
  // The selected "ld" is removed before the insertion, so "hello world" becomes "hello wor" and
  // then "hello work".
  send(typed("k"));
  EXPECT_EQ(field.text(), "hello work");
  EXPECT_FALSE(field.selection());

  // Selects from the caret at the end back to the start.
  send(key(NamedKey::Home, shift_held));
  EXPECT_EQ(field.selected_text(), "hello work");
  // A plain arrow collapses the selection to its start instead of moving further.
  send(key(NamedKey::ArrowLeft));
  EXPECT_FALSE(field.selection());
  EXPECT_EQ(field.caret(), 0u);
  send(key(NamedKey::End, shift_held));
  // With a selection, Backspace removes just that range, here the whole text.
  send(key(NamedKey::Backspace));
  EXPECT_EQ(field.text(), "");
}

TEST_F(TextInputTest, ControlArrowsMoveByWord) {
  field.set_text("ssh  admin@build-box.lab");
  struct Step {
    NamedKey key;
    input::Modifiers modifiers;
    std::size_t caret;
  };
  // Moving right stops at the end of a word, moving left at the start of one. Spaces, "@" and "-"
  // all separate words: from 3 the caret skips two spaces and passes "admin" to reach 10, and from
  // 16 it goes back to 11, the start of "build".
  const Step steps[] = {
      {NamedKey::Home, {}, 0},
      {NamedKey::ArrowRight, control_held, 3},
      {NamedKey::ArrowRight, control_held, 10},
      {NamedKey::ArrowRight, control_held, 16},
      {NamedKey::ArrowLeft, control_held, 11},
      {NamedKey::ArrowLeft, control_held, 5},
      {NamedKey::ArrowLeft, control_held, 0},
  };
  // The steps share one field, so each starts from the caret the previous one left and their order
  // matters.
  for (const Step& step : steps) {
    send(key(step.key, step.modifiers));
    EXPECT_EQ(field.caret(), step.caret);
  }
  send(key(NamedKey::ArrowRight, control_shift_held));
  EXPECT_EQ(field.selected_text(), "ssh");
}

TEST_F(TextInputTest, CopyCutAndPasteUseTheClipboard) {
  field.set_text("alpha beta");
  // The caret is at the end after set_text(), so one word to the left selects "beta".
  send(key(NamedKey::ArrowLeft, control_shift_held));
  send(shortcut("c"));
  EXPECT_EQ(clipboard.text(), "beta");
  EXPECT_EQ(field.text(), "alpha beta");
  send(shortcut("x"));
  EXPECT_EQ(field.text(), "alpha ");
  send(key(NamedKey::Home));
  // The cut text is still on the clipboard and goes in at the start, where Home put the caret.
  EXPECT_TRUE(send(shortcut("v")).text_changed);
  EXPECT_EQ(field.text(), "betaalpha ");

  // A pasted multi-line text becomes one line; control characters and broken bytes are dropped.
  field.set_text("");
  // The CR LF pair becomes a single space, and so does the tab. The byte 0x01 is a control
  // character, and 0xff, 0xc0 and 0xaf are not valid UTF-8 here, so all four vanish without
  // leaving a space.
  clipboard.set_text("one\r\ntwo\tthree\x01\xff\xc0\xaf!");
  send(shortcut("v"));
  EXPECT_EQ(field.text(), "one two three!");

  send(shortcut("a"));
  EXPECT_EQ(field.selected_text(), "one two three!");
  // Emptied first, so that the text found afterwards must come from this copy and not from the
  // earlier one.
  clipboard.set_text("");
  EXPECT_FALSE(send(shortcut("c")).text_changed);
  EXPECT_EQ(clipboard.text(), "one two three!");
}

TEST_F(TextInputTest, KeysWithCommandModifiersDoNotType) {
  send(shortcut("n"));
  // Some events can carry text even while control is held. The modifier decides, so that text must
  // not be inserted either.
  input::KeyEvent with_text;
  with_text.text = "n";
  with_text.character = "n";
  with_text.modifiers.control = true;
  send(with_text);
  EXPECT_EQ(field.text(), "");
}

TEST_F(TextInputTest, UnfocusedFieldIgnoresKeysAndPresses) {
  field.blur();
  EXPECT_FALSE(send(typed("x")).handled);
  // The press lies inside the field and is still not handled: a field does not focus itself, so
  // its owner has to call focus() first.
  EXPECT_FALSE(send(press(110.0, 30.0)).handled);
  EXPECT_EQ(field.text(), "");
}

TEST_F(TextInputTest, ClickPlacesTheCaretAtTheNearestBoundary) {
  field.set_text("héllo world");
  // Offset 4 is one byte for "h", two for "é" and one for "l". The press lands half a pixel to the
  // right and must still choose this boundary.
  const double after_third = text.x_of_index(field.text(), 14.0, 4);  // after "hél"
  send(press(100.0 + after_third + 0.5, 30.0));
  send(release(100.0 + after_third + 0.5, 30.0));
  EXPECT_EQ(field.caret(), 4u);
  EXPECT_FALSE(field.selection());

  send(press(399.0, 30.0));  // right of the text
  EXPECT_EQ(field.caret(), field.text().size());
  // The caret left at the end by the previous press becomes the fixed side of the selection, and
  // the press at the left edge moves the other side to 0.
  send(press(100.0, 30.0, 1, true));  // shift-click extends
  EXPECT_EQ(field.selected_text(), "héllo world");
  // A press outside the bounds leaves the selection alone instead of clearing it.
  send(press(50.0, 200.0));  // far outside the field: not ours
  EXPECT_EQ(field.selected_text(), "héllo world");
}

TEST_F(TextInputTest, DoubleClickSelectsAWordAndDragSelectsARange) {
  field.set_text("connect build-box now");
  // Offset 10 lies within "build", which covers 8 to 12. The double click stops at the hyphen, by
  // the same word rule as the control arrows.
  const double inside_build = text.x_of_index(field.text(), 14.0, 10);
  send(press(100.0 + inside_build, 30.0, 2));
  EXPECT_EQ(field.selected_text(), "build");

  // One pixel from the left edge still rounds to offset 0, so dragging to offset 7 covers
  // "connect" without the space after it.
  send(press(100.0 + 1.0, 30.0));
  send(move_to(100.0 + text.x_of_index(field.text(), 14.0, 7), 30.0));
  send(release(100.0 + text.x_of_index(field.text(), 14.0, 7), 30.0));
  EXPECT_EQ(field.selected_text(), "connect");
  // After the release, moving the pointer no longer changes the selection.
  send(move_to(390.0, 30.0));
  EXPECT_EQ(field.selected_text(), "connect");
}

TEST_F(TextInputTest, LongTextScrollsToKeepTheCaretVisible) {
  field.layout(scene::Rect{0.0, 0.0, 80.0, 40.0}, text);
  type("a-rather-long-host-name.example.internal");
  // Text offset minus scroll is where the caret appears in the field. No left edge is added
  // because this layout starts at x = 0.
  const double caret_x = text.x_of_index(field.text(), 14.0, field.caret()) - field.scroll();
  EXPECT_GT(field.scroll(), 0.0);
  EXPECT_GE(caret_x, 0.0);
  EXPECT_LE(caret_x, 80.0);
  send(key(NamedKey::Home));
  EXPECT_EQ(field.scroll(), 0.0);
  send(key(NamedKey::End));
  EXPECT_GT(field.scroll(), 0.0);
  field.blur();
  // Losing focus returns the view to the start of the text and drops the selection, so an idle
  // field shows its beginning.
  EXPECT_EQ(field.scroll(), 0.0);
  EXPECT_FALSE(field.selection());
}

TEST_F(TextInputTest, DrawShowsPlaceholderOrTextAndTheCaretOnlyWhenFocused) {
  const auto colors = tokens::colors::Colors::dark();
  scene::Scene empty_scene;
  field.draw(empty_scene, text, colors);
  const scene::TextRun* placeholder = empty_scene.find_text("placeholder");
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->color, colors.muted);
  EXPECT_EQ(placeholder->size, 14.0);
  EXPECT_EQ(placeholder->origin.x, 100.0);

  field.set_text("abc");
  scene::Scene focused_scene;
  field.draw(focused_scene, text, colors);
  ASSERT_NE(focused_scene.find_text("abc"), nullptr);
  // Counts filled rectangles in the focus colour, which is how the caret is recognised among the
  // drawing commands. It relies on nothing else in the field using that colour with the same
  // command.
  auto caret_count = [&](const scene::Scene& scene) {
    int count = 0;
    for (const auto& command : scene.commands()) {
      if (const auto* fill = std::get_if<scene::FillRoundRect>(&command);
          fill && fill->color == colors.focus) {
        ++count;
      }
    }
    return count;
  };
  EXPECT_EQ(caret_count(focused_scene), 1);
  field.blur();
  scene::Scene blurred_scene;
  field.draw(blurred_scene, text, colors);
  // Without focus no rectangle in that colour remains.
  EXPECT_EQ(caret_count(blurred_scene), 0);
}

TEST_F(TextInputTest, SetTextKeepsOneLine) {
  field.set_text("line one\nline two");
  // The line break becomes a space, as it does for a paste, so the words on both sides stay
  // separate.
  EXPECT_EQ(field.text(), "line one line two");
  EXPECT_EQ(field.caret(), field.text().size());
}

}  // namespace
}  // namespace varn_ui::widget::text_input
