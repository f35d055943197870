// Escape sequences (ESC and intermediates, final byte) and operating system commands: titles,
// hyperlinks (parsed and dropped), clipboard writes and colour queries.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

// Standard base64 with optional padding; nullopt for anything else.
std::optional<std::string> decode_base64(std::string_view text) {
  static constexpr std::array<std::int8_t, 256> value_of = [] {
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
      table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    return table;
  }();
  while (!text.empty() && text.back() == '=') {
    text.remove_suffix(1);
  }
  std::string decoded;
  decoded.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char character : text) {
    const std::int8_t value = value_of[static_cast<unsigned char>(character)];
    if (value < 0) {
      return std::nullopt;
    }
    bits = bits << 6 | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      decoded += static_cast<char>(bits >> bit_count & 0xFF);
    }
  }
  return decoded;
}

std::string xparse_colour(RgbColour colour) {
  char text[32];
  std::snprintf(text, sizeof text, "rgb:%02x%02x/%02x%02x/%02x%02x", colour.red, colour.red, colour.green,
                colour.green, colour.blue, colour.blue);
  return text;
}

}  // namespace

void TerminalScreen::dispatch_escape(const ControlSequence& sequence) {
  const std::string_view intermediates = sequence.intermediates.bytes();
  const char final_byte = sequence.final_byte;
  if (intermediates.empty()) {
    switch (final_byte) {
      case '7': save_cursor(); break;
      case '8': restore_cursor(); break;
      case 'D': index(); break;
      case 'E': new_line(); break;
      case 'H': set_tab_stop(); break;
      case 'M': reverse_index(); break;
      case 'c': full_reset(); break;
      case '=': modes_.application_keypad = true; break;
      case '>': modes_.application_keypad = false; break;
      default: break;
    }
    return;
  }
  if (intermediates.size() != 1) {
    return;
  }
  const char intermediate = intermediates.front();
  if (intermediate == '(' || intermediate == ')') {
    // G2 and G3 are not kept: nothing invokes them here.
    Charset& designated = charsets_[intermediate == '(' ? 0 : 1];
    switch (final_byte) {
      case '0': designated = Charset::dec_special_graphics; break;
      case 'A': designated = Charset::british; break;
      case 'B': designated = Charset::ascii; break;
      default: break;
    }
    update_plain_ascii();
  } else if (intermediate == '#' && final_byte == '8') {
    fill_with_test_pattern();
  }
}

// DECALN: every cell an E, the region reset and the cursor home.
void TerminalScreen::fill_with_test_pattern() {
  grid().fill_all(PackedCell{U'E' | PackedCell::width_one, 0});
  scroll_top_ = 0;
  scroll_bottom_ = rows_ - 1;
  move_cursor_to(0, 0);
}

void TerminalScreen::dispatch_operating_system_command(std::string_view text, bool truncated) {
  const std::size_t separator = text.find(';');
  if (separator == std::string_view::npos) {
    return;
  }
  unsigned command = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + separator, command);
  if (error != std::errc() || end != text.data() + separator) {
    return;
  }
  const std::string_view argument = text.substr(separator + 1);
  switch (command) {
    case 0:
    case 2:
      title_ = argument;
      break;
    case 10:
    case 11:
      if (argument == "?") {
        const RgbColour colour = command == 10 ? default_foreground_ : default_background_;
        reply("\x1B]" + std::to_string(command) + ";" + xparse_colour(colour) + "\x1B\\");
      }
      break;
    case 52: {
      // A write cut at the buffer's end would put a wrong text on the clipboard: dropped.
      // Queries ("?") are not answered: the remote has no business reading the clipboard.
      const std::size_t data_at = argument.find(';');
      if (truncated || data_at == std::string_view::npos || argument.substr(data_at + 1) == "?") {
        break;
      }
      std::optional<std::string> data = decode_base64(argument.substr(data_at + 1));
      if (data && data->size() <= max_clipboard_bytes) {
        clipboard_write_ = ClipboardWrite{std::string(argument.substr(0, data_at)), std::move(*data)};
      }
      break;
    }
    default:
      break;  // 1 (icon name), 8 (hyperlinks) and the rest: parsed and dropped
  }
}

}  // namespace remote::vt
