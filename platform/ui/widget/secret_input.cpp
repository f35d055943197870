/*
 * Edits and paints a one-line secret held in a fixed buffer. Keys enter through handle_key, which
 * appends, erases or clears; draw paints what shown returns, either dots or the text. Edits keep
 * the bytes past size_ zero, which is why clearing need only wipe the used part.
 */
#include "platform/ui/widget/secret_input.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/base/secret_string.hpp"
#include "platform/ui/widget/utf8.hpp"

namespace varn_ui::widget::secret_input {
namespace {

constexpr double kCaretWidth = 1.5;
constexpr std::string_view kDot = "\u2022";

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool has_control_characters(std::string_view text) {
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 0x20 || value == 0x7F) {
      return true;
    }
  }
  return false;
}

// Counts the bytes that start a character, so a two-byte "é" counts once and gets one dot.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    count += is_continuation(byte) ? 0 : 1;
  }
  return count;
}

}  // namespace

void wipe(void* bytes, std::size_t size) {
  if (size != 0) {
    explicit_bzero(bytes, size);
  }
}

SecretInput::SecretInput(bool echo) : buffer_(new char[kCapacity]()), echo_(echo) {}

SecretInput::~SecretInput() {
  if (buffer_) {
    wipe(buffer_.get(), kCapacity);
  }
}

// The source is left without a buffer and with size 0. It then reads as empty and refuses text and
// keys until it is assigned to again.
SecretInput::SecretInput(SecretInput&& other) noexcept
    : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0)), echo_(other.echo_) {}

SecretInput& SecretInput::operator=(SecretInput&& other) noexcept {
  if (this != &other) {
    if (buffer_) {
      wipe(buffer_.get(), kCapacity);
    }
    buffer_ = std::move(other.buffer_);
    size_ = std::exchange(other.size_, 0);
    echo_ = other.echo_;
  }
  return *this;
}

std::string SecretInput::shown() const { return echo_ ? std::string(text()) : masked(); }

std::string SecretInput::masked() const {
  std::string dots;
  for (std::size_t i = characters(text()); i > 0; --i) {
    dots += kDot;
  }
  return dots;
}

bool SecretInput::set_text(std::string_view text) {
  // The checks come before clear, so refused text leaves the old content in place. The new text
  // must not point into this buffer, which is wiped before the copy.
  if (!buffer_ || text.size() > kCapacity || has_control_characters(text)) {
    return false;
  }
  clear();
  std::memcpy(buffer_.get(), text.data(), text.size());
  size_ = text.size();
  return true;
}

void SecretInput::clear() {
  if (buffer_) {
    wipe(buffer_.get(), size_);
  }
  size_ = 0;
}

bool SecretInput::append(std::string_view text) {
  // Text that does not fit is refused whole, so a multi-byte character is never cut at the
  // capacity.
  if (!buffer_ || text.empty() || size_ + text.size() > kCapacity || has_control_characters(text)) {
    return false;
  }
  std::memcpy(buffer_.get() + size_, text.data(), text.size());
  size_ += text.size();
  return true;
}

void SecretInput::erase_last_character() {
  std::size_t end = size_;
  // Walks back over continuation bytes to the byte that starts the character: for "a€", four
  // bytes, end goes from 4 to 2 and then to 1, and three bytes are wiped.
  while (end > 0 && is_continuation(buffer_[end - 1])) {
    --end;
  }
  end = end > 0 ? end - 1 : 0;
  wipe(buffer_.get() + end, size_ - end);
  size_ = end;
}

bool SecretInput::handle_key(const input::KeyEvent& key, Clipboard& clipboard) {
  if (!key.pressed || !buffer_) {
    return false;
  }
  // With Alt held a key is no command, so a combination that types a character still reaches the
  // append below.
  const bool command = key.modifiers.any_command() && !key.modifiers.alt;
  if (key.key == input::NamedKey::Backspace) {
    if (command) {
      clear();
    } else {
      erase_last_character();
    }
    return true;
  }
  if (command && (key.character == "u" || key.character == "U")) {
    clear();
    return true;
  }
  if (command && (key.character == "v" || key.character == "V")) {
    if (auto pasted = clipboard.text()) {
      // Only the first line: a secret never holds a line break, and a pasted one usually
      // carries a trailing newline.
      const std::size_t line_end = pasted->find_first_of("\r\n");
      // Without a line break the position is npos and substr takes everything. The key counts as
      // handled even when append refuses the text.
      append(std::string_view(*pasted).substr(0, line_end));
      varn_base::SecretString::wipe_string(*pasted);
    }
    return true;
  }
  if (!command && !key.text.empty()) {
    append(key.text);
    return true;
  }
  return false;
}

void SecretInput::draw(scene::Scene& scene, const text_render::TextRenderer& text,
                       const tokens::colors::Colors& colors, scene::Rect rect, bool focused, double text_size) const {
  const std::string shown_text = shown();
  // A fixed sample gives the height, so the line does not move between empty, dotted and echoed
  // text.
  const double line_height = text.measure("Ag", text_size).height;
  const double top = rect.y0 + (rect.height() - line_height) / 2.0;
  const double width = shown_text.empty() ? 0.0 : text.measure(shown_text, text_size).width;
  // A long secret keeps its end, where typing happens, in view.
  const double left = rect.x0 - std::max(0.0, width + kCaretWidth - rect.width());
  scene.push_clip(rect.inset(0.0, -2.0));
  if (!shown_text.empty()) {
    text.draw_text(scene, shown_text, scene::Point{left, top}, text_size, colors.text);
  }
  if (focused) {
    // With a 100 wide rect and 120 of text, left is shifted by 21.5, so the caret spans 98.5 to
    // 100 and ends exactly at the right edge.
    const double x = left + width;
    scene.fill_rect(scene::Rect{x, top, x + kCaretWidth, top + line_height}, colors.focus);
  }
  scene.pop_clip();
}

}  // namespace varn_ui::widget::secret_input
