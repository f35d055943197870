#pragma once
// A one-line field for a secret: a password, a key's passphrase, a one-time code. Unlike
// TextInput it never leaves a copy behind: the text lives in one buffer reserved once (growing
// would free an unwiped copy), wiped whenever it is cleared, replaced or destroyed. It is edited
// only at its end (typing, Backspace, Ctrl+U, paste), is never copied out to the clipboard, and
// shows a dot per character unless it echoes (a server may ask for a code shown as typed).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/scene.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/tokens/colors.hpp"
#include "platform/ui/widget/clipboard.hpp"

namespace varn_ui::widget::secret_input {

inline constexpr std::size_t kCapacity = 1024;  // bytes of UTF-8; more is refused, not truncated

// Overwrites `bytes` with zeros in a way the compiler may not drop.
void wipe(void* bytes, std::size_t size);

class SecretInput {
 public:
  explicit SecretInput(bool echo = false);
  ~SecretInput();
  SecretInput(SecretInput&& other) noexcept;
  SecretInput& operator=(SecretInput&& other) noexcept;
  SecretInput(const SecretInput&) = delete;
  SecretInput& operator=(const SecretInput&) = delete;

  std::string_view text() const { return {buffer_.get(), size_}; }
  bool empty() const { return size_ == 0; }
  bool echo() const { return echo_; }
  // What the field shows and what assistive tools read: a dot per character, or the text when
  // it echoes.
  std::string shown() const;
  // A dot per character, whether or not the field echoes (what an outside reader is told).
  std::string masked() const;

  // Replaces the text; refused (false, nothing changed) when it holds control characters or
  // does not fit.
  bool set_text(std::string_view text);
  void clear();

  // Typing appends, Backspace takes the last character, Ctrl+Backspace and Ctrl+U clear, Ctrl+V
  // pastes the clipboard's first line. True when the key was the field's.
  bool handle_key(const input::KeyEvent& key, Clipboard& clipboard);

  // The shown text in `rect`, vertically centred, cut at the rect's right edge, with the caret
  // at its end while focused.
  void draw(scene::Scene& scene, const text_render::TextRenderer& text, const tokens::colors::Colors& colors,
            scene::Rect rect, bool focused, double text_size = 14.0) const;

 private:
  bool append(std::string_view text);
  void erase_last_character();

  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  bool echo_ = false;
};

}  // namespace varn_ui::widget::secret_input
