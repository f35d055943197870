#pragma once
// The colour of a terminal cell's foreground or background: the palette's default, one of the
// 256 palette entries (0-7 black, red, green, yellow, blue, magenta, cyan, white; 8-15 their
// bright forms; 16-231 a 6x6x6 cube; 232-255 a grey ramp), or a 24-bit RGB value.
//
// index() predates the 256 colours and the view still paints from it: it answers 0-15 for
// every colour, the exact index for the first 16 and the nearest of the first 16 otherwise.
#include <compare>
#include <cstdint>

namespace remote::vt {

struct RgbColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend constexpr bool operator==(RgbColour, RgbColour) = default;
};

// xterm's default palette: the 16 system colours, the cube and the grey ramp.
constexpr RgbColour palette_rgb(std::uint8_t index) {
  constexpr RgbColour system[16] = {
      {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
      {0, 205, 205},   {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
      {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  if (index < 16) {
    return system[index];
  }
  if (index < 232) {
    const int cube = index - 16;
    const auto level = [](int step) { return static_cast<std::uint8_t>(step == 0 ? 0 : 55 + step * 40); };
    return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
  }
  const auto grey = static_cast<std::uint8_t>(8 + (index - 232) * 10);
  return {grey, grey, grey};
}

class TerminalColour {
 public:
  enum class Kind : std::uint8_t { default_colour, palette, rgb };
  static constexpr std::uint8_t indexed_colour_count = 16;

  constexpr TerminalColour() = default;

  static constexpr TerminalColour default_colour() { return TerminalColour(); }
  // One of the 16 system colours; indices past 15 are folded into range rather than trusted.
  static constexpr TerminalColour indexed(std::uint8_t index) {
    return palette(static_cast<std::uint8_t>(index % indexed_colour_count));
  }
  // One of the 256 palette entries.
  static constexpr TerminalColour palette(std::uint8_t index) { return TerminalColour(palette_tag | index); }
  static constexpr TerminalColour rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return TerminalColour(rgb_tag | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue);
  }
  // The inverse of code(): the form the screen packs into its cells.
  static constexpr TerminalColour from_code(std::uint32_t code) {
    const std::uint32_t tag = code & tag_mask;
    if (tag == palette_tag) {
      return TerminalColour(code & 0xFF00'00FFu);
    }
    if (tag == rgb_tag) {
      return TerminalColour(code & 0xFFFF'FFFFu);
    }
    return TerminalColour();
  }

  constexpr Kind kind() const {
    const std::uint32_t tag = code_ & tag_mask;
    return tag == palette_tag ? Kind::palette : tag == rgb_tag ? Kind::rgb : Kind::default_colour;
  }
  constexpr bool is_default() const { return code_ == 0; }
  // 0-15, meaningful only when !is_default(): see the note at the top.
  constexpr std::uint8_t index() const {
    if (kind() == Kind::palette && palette_index() < indexed_colour_count) {
      return palette_index();
    }
    return nearest_system_colour(rgb_value());
  }
  // Meaningful only for Kind::palette.
  constexpr std::uint8_t palette_index() const { return static_cast<std::uint8_t>(code_ & 0xFF); }
  // The colour's RGB value for Kind::palette (from xterm's default palette) and Kind::rgb.
  constexpr RgbColour rgb_value() const {
    if (kind() == Kind::palette) {
      return palette_rgb(palette_index());
    }
    return {static_cast<std::uint8_t>(code_ >> 16), static_cast<std::uint8_t>(code_ >> 8),
            static_cast<std::uint8_t>(code_)};
  }
  // 0 for the default colour; fits in 32 bits.
  constexpr std::uint32_t code() const { return code_; }

  friend constexpr bool operator==(TerminalColour, TerminalColour) = default;

 private:
  static constexpr std::uint32_t tag_mask = 0xFF00'0000u;
  static constexpr std::uint32_t palette_tag = 0x0100'0000u;
  static constexpr std::uint32_t rgb_tag = 0x0200'0000u;

  static constexpr std::uint8_t nearest_system_colour(RgbColour colour) {
    std::uint8_t best = 0;
    int best_distance = 1 << 30;
    for (std::uint8_t candidate = 0; candidate < indexed_colour_count; ++candidate) {
      const RgbColour system = palette_rgb(candidate);
      const int red = system.red - colour.red;
      const int green = system.green - colour.green;
      const int blue = system.blue - colour.blue;
      const int distance = red * red + green * green + blue * blue;
      if (distance < best_distance) {
        best = candidate;
        best_distance = distance;
      }
    }
    return best;
  }

  constexpr explicit TerminalColour(std::uint32_t code) : code_(code) {}

  std::uint32_t code_ = 0;
};

}  // namespace remote::vt
