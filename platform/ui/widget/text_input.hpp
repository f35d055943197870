#pragma once
// A single-line text field: placeholder, caret, selection, word motion, clipboard and
// horizontal scrolling. It owns its text; the application copies it into its model when an
// edit reports a change. Byte indexes always sit on character boundaries.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "platform/ui/widget/clipboard.hpp"

namespace varn_ui::widget::text_input {

struct EditResult {
  bool handled = false;
  bool text_changed = false;
};

class TextInput {
 public:
  explicit TextInput(std::string placeholder, double text_size = 14.0);

  const std::string& text() const { return text_; }
  // Replaces the text; the caret goes to the end and any selection is dropped.
  void set_text(std::string_view text);
  const std::string& placeholder() const { return placeholder_; }
  void set_placeholder(std::string placeholder) { placeholder_ = std::move(placeholder); }
  double text_size() const { return text_size_; }

  bool focused() const { return focused_; }
  void focus();
  // Drops focus, selection and horizontal scroll.
  void blur();

  std::size_t caret() const { return caret_; }
  void set_caret(std::size_t index);
  // The selected byte range [start, end), when something is selected.
  std::optional<std::pair<std::size_t, std::size_t>> selection() const;
  std::string selected_text() const;
  void select_all();

  // Places the field's text area; the text scrolls inside it to keep the caret visible.
  void layout(scene::Rect rect, const text_render::TextRenderer& text);
  scene::Rect rect() const { return rect_; }
  double scroll() const { return scroll_; }

  void draw(scene::Scene& scene, const text_render::TextRenderer& text,
            const tokens::colors::Colors& colors) const;

  EditResult handle_event(const input::Event& event, const text_render::TextRenderer& text,
                          Clipboard& clipboard);

 private:
  EditResult handle_key(const input::KeyEvent& key, const text_render::TextRenderer& text,
                        Clipboard& clipboard);
  EditResult handle_press(const input::PointerPress& press, const text_render::TextRenderer& text);
  std::size_t index_at(double x, const text_render::TextRenderer& text) const;
  void move_caret(std::size_t index, bool extend);
  bool delete_selection();
  void insert(std::string_view text);
  void keep_caret_visible(const text_render::TextRenderer& text);

  std::string text_;
  std::string placeholder_;
  double text_size_;
  bool focused_ = false;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;  // the other end of the selection; equal to caret_ when none
  bool dragging_ = false;
  scene::Rect rect_;
  double scroll_ = 0.0;
};

}  // namespace varn_ui::widget::text_input
