/*
 * Edits one line of UTF-8 text through two byte offsets, caret_ and anchor_, whose span is the
 * selection. handle_event passes keys and presses to their own handlers, and edits or caret moves
 * made there end by scrolling the caret into view. Drawing and hit testing share rect_ and
 * scroll_, so layout has to supply the rectangle before pointer positions mean anything.
 */
#include "platform/ui/widget/text_input.hpp"

#include <algorithm>
#include <type_traits>

#include "platform/ui/widget/utf8.hpp"

namespace varn_ui::widget::text_input {
namespace {

constexpr double caret_width = 1.5;
constexpr double caret_margin = 2.0;  // room kept right of the caret when scrolled to the end

}  // namespace

TextInput::TextInput(std::string placeholder, double text_size)
    : placeholder_(std::move(placeholder)), text_size_(text_size) {}

// The caret comes from the cleaned text_, which can be shorter than the argument. Scrolling
// catches up at the next layout or handled edit.
void TextInput::set_text(std::string_view text) {
  text_ = utf8::single_line_text(text);
  caret_ = anchor_ = text_.size();
}

void TextInput::focus() {
  focused_ = true;
}

void TextInput::blur() {
  focused_ = false;
  dragging_ = false;
  anchor_ = caret_;
  scroll_ = 0.0;
}

void TextInput::set_caret(std::size_t index) {
  caret_ = anchor_ = utf8::align_to_boundary(text_, index);
}

// The caret may lie on either side of the anchor, so the ends are sorted: anchor 5 and caret 2
// give {2, 5}.
std::optional<std::pair<std::size_t, std::size_t>> TextInput::selection() const {
  if (caret_ == anchor_) {
    return std::nullopt;
  }
  return std::pair{std::min(caret_, anchor_), std::max(caret_, anchor_)};
}

std::string TextInput::selected_text() const {
  const auto range = selection();
  return range ? text_.substr(range->first, range->second - range->first) : std::string();
}

void TextInput::select_all() {
  anchor_ = 0;
  caret_ = text_.size();
}

void TextInput::layout(scene::Rect rect, const text_render::TextRenderer& text) {
  rect_ = rect;
  keep_caret_visible(text);
}

// Scrolls just far enough to show the caret. With a 100 wide field the usable width is 98, so a
// caret at 150 moves scroll_ from 0 to 52.
void TextInput::keep_caret_visible(const text_render::TextRenderer& text) {
  const double width = std::max(rect_.width() - caret_margin, 0.0);
  const double caret_x = text.x_of_index(text_, text_size_, caret_);
  const double text_width = text.measure(text_, text_size_).width;
  if (caret_x - scroll_ > width) {
    scroll_ = caret_x - width;
  }
  if (caret_x < scroll_) {
    scroll_ = caret_x;
  }
  // Pulls the scroll back after text is removed, so no blank gap stays on the right. The inner max
  // keeps the upper bound at zero or more, as std::clamp needs ordered bounds.
  scroll_ = std::clamp(scroll_, 0.0, std::max(text_width - width, 0.0));
}

void TextInput::draw(scene::Scene& scene, const text_render::TextRenderer& text,
                     const tokens::colors::Colors& colors) const {
  const bool empty = text_.empty();
  const std::string_view shown = empty ? std::string_view(placeholder_) : std::string_view(text_);
  // Measuring a fixed sample keeps the vertical position the same whatever the text, even when it
  // is empty.
  const double line_height = text.measure("Ag", text_size_).height;
  const double top = rect_.y0 + (rect_.height() - line_height) / 2.0;
  const double left = rect_.x0 - (empty ? 0.0 : scroll_);
  scene.push_clip(rect_.inset(0.0, -2.0));
  // The selection is painted before the text so that the glyphs stay on top of it.
  if (const auto range = selection(); range && focused_) {
    const double x0 = left + text.x_of_index(text_, text_size_, range->first);
    const double x1 = left + text.x_of_index(text_, text_size_, range->second);
    scene.fill_rect(scene::Rect{x0, top, x1, top + line_height}, colors.selection);
  }
  text.draw_text(scene, shown, scene::Point{left, top}, text_size_, empty ? colors.muted : colors.text);
  if (focused_) {
    const double x = rect_.x0 - scroll_ + text.x_of_index(text_, text_size_, caret_);
    scene.fill_rect(scene::Rect{x, top, x + caret_width, top + line_height}, colors.focus);
  }
  scene.pop_clip();
}

// Undoes the offset used in draw: with the field at 10 and scroll_ at 52, a pointer at 30 is 72
// into the text.
std::size_t TextInput::index_at(double x, const text_render::TextRenderer& text) const {
  return text.index_at_x(text_, text_size_, x - rect_.x0 + scroll_);
}

// With extend the anchor stays put, so the selection grows or shrinks around it; otherwise the
// selection collapses onto the caret.
void TextInput::move_caret(std::size_t index, bool extend) {
  caret_ = utf8::align_to_boundary(text_, index);
  if (!extend) {
    anchor_ = caret_;
  }
}

// The result tells Backspace and Delete whether a selection was removed; on false they remove a
// character or word instead. The caret must move to the start of the range, since it may have
// stood at the end that was just erased.
bool TextInput::delete_selection() {
  const auto range = selection();
  if (!range) {
    return false;
  }
  text_.erase(range->first, range->second - range->first);
  caret_ = anchor_ = range->first;
  return true;
}

// The selection goes first because that settles caret_, the offset where the new text is placed.
void TextInput::insert(std::string_view inserted) {
  delete_selection();
  const std::string clean = utf8::single_line_text(inserted);
  text_.insert(caret_, clean);
  caret_ += clean.size();
  anchor_ = caret_;
}

EditResult TextInput::handle_event(const input::Event& event, const text_render::TextRenderer& text,
                                   Clipboard& clipboard) {
  return std::visit(
      [&](const auto& e) -> EditResult {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, input::KeyEvent>) {
          if (!focused_ || !e.pressed) {
            return {};
          }
          return handle_key(e, text, clipboard);
        } else if constexpr (std::is_same_v<T, input::PointerPress>) {
          return handle_press(e, text);
        } else if constexpr (std::is_same_v<T, input::PointerMove>) {
          if (!dragging_) {
            return {};
          }
          move_caret(index_at(e.position.x, text), true);
          keep_caret_visible(text);
          return {true, false};
        } else {
          return {};
        }
      },
      event);
}

// A press does not take focus by itself: the caller has to call focus() first, or the press is
// reported as unhandled.
EditResult TextInput::handle_press(const input::PointerPress& press, const text_render::TextRenderer& text) {
  if (press.button != input::PointerButton::Primary) {
    return {};
  }
  // A release ends the drag wherever the pointer is, and counts as handled only if a drag was
  // running.
  if (!press.pressed) {
    const bool was_dragging = dragging_;
    dragging_ = false;
    return {was_dragging, false};
  }
  if (!focused_ || !rect_.inset(-12.0, -4.0).contains(press.position)) {
    return {};
  }
  const std::size_t index = index_at(press.position.x, text);
  // A double click selects the word and leaves dragging_ off, so small pointer moves afterwards do
  // not change that selection.
  if (press.clicks >= 2) {
    const auto [start, end] = utf8::word_at(text_, index);
    anchor_ = start;
    caret_ = end;
    dragging_ = false;
  } else {
    move_caret(index, press.modifiers.shift);
    dragging_ = true;
  }
  keep_caret_visible(text);
  return {true, false};
}

// Named editing keys come first, then command shortcuts, then typed text. Keys such as Space fall
// through the switch and are inserted by their text.
EditResult TextInput::handle_key(const input::KeyEvent& key, const text_render::TextRenderer& text,
                                 Clipboard& clipboard) {
  using input::NamedKey;
  const bool shift = key.modifiers.shift;
  const bool word = key.modifiers.control || key.modifiers.alt;
  // Comparing with this copy separates handled from changed: Backspace at offset 0 returns {true,
  // false}.
  const std::string before = text_;
  bool handled = true;
  switch (key.key) {
    case NamedKey::ArrowLeft:
      // Without shift, an arrow collapses a selection to the edge on its side instead of moving
      // one step further.
      if (const auto range = selection(); range && !shift) {
        move_caret(range->first, false);
      } else {
        move_caret(word ? utf8::previous_word_start(text_, caret_) : utf8::previous_boundary(text_, caret_),
                   shift);
      }
      break;
    case NamedKey::ArrowRight:
      if (const auto range = selection(); range && !shift) {
        move_caret(range->second, false);
      } else {
        move_caret(word ? utf8::next_word_end(text_, caret_) : utf8::next_boundary(text_, caret_), shift);
      }
      break;
    case NamedKey::Home:
      move_caret(0, shift);
      break;
    case NamedKey::End:
      move_caret(text_.size(), shift);
      break;
    case NamedKey::Backspace:
      if (!delete_selection() && caret_ > 0) {
        // The start is found before erasing, because both the length to erase and the new caret
        // depend on it.
        const std::size_t from =
            word ? utf8::previous_word_start(text_, caret_) : utf8::previous_boundary(text_, caret_);
        text_.erase(from, caret_ - from);
        caret_ = anchor_ = from;
      }
      break;
    case NamedKey::Delete:
      if (!delete_selection() && caret_ < text_.size()) {
        const std::size_t to = word ? utf8::next_word_end(text_, caret_) : utf8::next_boundary(text_, caret_);
        text_.erase(caret_, to - caret_);
      }
      break;
    default:
      handled = false;
      break;
  }
  if (!handled && key.modifiers.any_command() && !key.modifiers.alt) {
    handled = true;
    const std::string& c = key.character;
    if (c == "a" || c == "A") {
      select_all();
    } else if (c == "c" || c == "C") {
      if (selection()) {
        clipboard.set_text(selected_text());
      }
    } else if (c == "x" || c == "X") {
      if (selection()) {
        clipboard.set_text(selected_text());
        delete_selection();
      }
    } else if (c == "v" || c == "V") {
      if (const auto pasted = clipboard.text()) {
        insert(*pasted);
      }
    } else {
      handled = false;
    }
  } else if (!handled && !key.text.empty() && !key.modifiers.any_command()) {
    const std::string clean = utf8::single_line_text(key.text);
    // Text that cleans to nothing must not reach insert, which would delete the selection first.
    if (!clean.empty()) {
      insert(clean);
      handled = true;
    }
  }
  if (handled) {
    keep_caret_visible(text);
  }
  return {handled, text_ != before};
}

}  // namespace varn_ui::widget::text_input
