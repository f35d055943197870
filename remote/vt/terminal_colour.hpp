#pragma once
// The colour of a terminal cell: the palette's default foreground, or one of the 16 indexed
// colours (0-7 black, red, green, yellow, blue, magenta, cyan, white; 8-15 their bright forms).
#include <compare>
#include <cstdint>

namespace remote::vt {

class TerminalColour {
 public:
  static constexpr std::uint8_t indexed_colour_count = 16;

  constexpr TerminalColour() = default;

  static constexpr TerminalColour default_colour() { return TerminalColour(); }
  // Indices past 15 are folded into range rather than trusted: the screen only ever asks for
  // 0-15, and a cell must never name a colour the palette does not have.
  static constexpr TerminalColour indexed(std::uint8_t index) {
    return TerminalColour(static_cast<std::uint8_t>(index % indexed_colour_count));
  }

  constexpr bool is_default() const { return code_ == default_code; }
  // Meaningful only when !is_default().
  constexpr std::uint8_t index() const { return code_; }

  friend constexpr bool operator==(TerminalColour, TerminalColour) = default;

 private:
  static constexpr std::uint8_t default_code = 0xFF;
  constexpr explicit TerminalColour(std::uint8_t code) : code_(code) {}

  std::uint8_t code_ = default_code;
};

}  // namespace remote::vt
