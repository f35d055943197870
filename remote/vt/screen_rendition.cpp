// SGR: attributes and colours of the pen. Each parameter is read by its code; 38 and 48 take
// their colour from their own sub-parameters (38:5:n, 38:2:r:g:b, 38:2:space:r:g:b) or, in the
// semicolon form, from the parameters after them (38;5;n, 38;2;r;g;b), which they consume.
#include "remote/vt/sgr_colour.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::vt {
namespace {

// Moves an attribute mask up to where the glyph word keeps attributes, so it can be set or cleared
// there directly.
constexpr std::uint64_t attribute_bits(std::uint64_t attributes) {
  return attributes << PackedCell::attribute_shift;
}

// The two results are independent: a colour can be invalid and still have used parameters, which
// the caller must skip either way.
struct ExtendedColour {
  bool valid = false;
  TerminalColour colour;
  std::size_t parameters_used = 0;  // parameters after the 38 or 48 that it consumed
};

// Keeps only the low byte of each component, so the range check is left to the caller.
TerminalColour colour_from(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  return TerminalColour::rgb(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                             static_cast<std::uint8_t>(blue));
}

// `at` is the index of the 38 or 48 itself, so own[0] is that code and own[1] the colour kind.
ExtendedColour read_extended_colour(const ControlParameters& parameters, std::size_t at) {
  const std::span<const std::uint16_t> own = parameters.values(at);
  // With sub-parameters present, nothing after them is consumed, even on failure: 38:5:300;1
  // leaves the colour alone and still turns bold on.
  if (own.size() > 1) {
    if (own[1] == 5 && own.size() >= 3 && own[2] <= 255) {
      return {true, TerminalColour::palette(static_cast<std::uint8_t>(own[2])), 0};
    }
    if (own[1] == 2 && own.size() >= 5) {
      // Five values put red at 2 (38:2:r:g:b); six or more put it at 3, and values past blue are
      // ignored.
      const std::size_t first = own.size() >= 6 ? 3 : 2;  // skips the colour space when given
      if (own[first] <= 255 && own[first + 1] <= 255 && own[first + 2] <= 255) {
        return {true, colour_from(own[first], own[first + 1], own[first + 2]), 0};
      }
    }
    return {};
  }
  const std::uint16_t kind = parameters.first_value(at + 1);
  if (kind == 5 && at + 2 < parameters.size()) {
    const std::uint16_t index = parameters.first_value(at + 2);
    // An index above 255 is rejected but still consumed, so its digits are not read as an SGR
    // code.
    return {index <= 255, TerminalColour::palette(static_cast<std::uint8_t>(index)), 2};
  }
  if (kind == 2 && at + 4 < parameters.size()) {
    const std::uint16_t red = parameters.first_value(at + 2);
    const std::uint16_t green = parameters.first_value(at + 3);
    const std::uint16_t blue = parameters.first_value(at + 4);
    return {red <= 255 && green <= 255 && blue <= 255, colour_from(red, green, blue), 4};
  }
  // A colour cut short takes what remains with it; an unknown kind takes nothing.
  if (kind == 5 || kind == 2) {
    // For 38;2;10;20 this is 4 - 0 - 1 = 3, which ends the caller's loop; otherwise 10 and 20
    // would run as codes.
    return {false, {}, parameters.size() - at - 1};
  }
  return {};
}

}  // namespace

// Works on local copies of the pen and stores them once at the end; codes apply left to right, so
// later ones win.
void TerminalScreen::select_graphic_rendition(const ControlParameters& parameters) {
  std::uint64_t glyph = pen_glyph_;
  std::uint32_t foreground = static_cast<std::uint32_t>(pen_colours_);
  std::uint32_t background = static_cast<std::uint32_t>(pen_colours_ >> 32);
  const auto turn = [&glyph](std::uint64_t attributes, bool on) {
    glyph = on ? glyph | attribute_bits(attributes) : glyph & ~attribute_bits(attributes);
  };
  // An SGR without parameters means reset, so an empty list still gets one pass, which counts on
  // first_value(0) reading as 0.
  const std::size_t count = parameters.empty() ? 1 : parameters.size();
  for (std::size_t at = 0; at < count; ++at) {
    const std::uint16_t code = parameters.first_value(at);
    if (apply_sgr_colour_code(code, foreground, background)) {
      continue;
    }
    switch (code) {
      case 0:
        // The glyph word also holds the cell width, so a reset leaves width one, not zero.
        glyph = PackedCell::width_one;
        foreground = background = 0;
        break;
      case 1: turn(attribute_bold, true); break;
      case 2: turn(attribute_dim, true); break;
      case 3: turn(attribute_italic, true); break;
      case 4: {
        // 4:0 is "no underline"; every other style reads as underline.
        const std::span<const std::uint16_t> style = parameters.values(at);
        // A bare 4 has a single value and turns underline on, as does 4:3.
        turn(attribute_underline, style.size() < 2 || style[1] != 0);
        break;
      }
      case 5:
      case 6: turn(attribute_blink, true); break;
      case 7: turn(attribute_reverse, true); break;
      case 8: turn(attribute_invisible, true); break;
      case 9: turn(attribute_strikethrough, true); break;
      case 21: turn(attribute_underline, true); break;  // double underline
      // Bold and dim share this one off code, so both bits go together.
      case 22: turn(attribute_bold | attribute_dim, false); break;
      case 23: turn(attribute_italic, false); break;
      case 24: turn(attribute_underline, false); break;
      case 25: turn(attribute_blink, false); break;
      case 27: turn(attribute_reverse, false); break;
      case 28: turn(attribute_invisible, false); break;
      case 29: turn(attribute_strikethrough, false); break;
      case 38:
      case 48: {
        const ExtendedColour extended = read_extended_colour(parameters, at);
        if (extended.valid) {
          (code == 38 ? foreground : background) = extended.colour.code();
        }
        // The loop's own increment passes the 38 or 48: in 38;5;196;1, `at` goes from 0 to 2, then
        // 3, and bold is read next.
        at += extended.parameters_used;
        break;
      }
      default: break;
    }
  }
  pen_glyph_ = glyph;
  // Background is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  pen_colours_ = std::uint64_t{foreground} | std::uint64_t{background} << 32;
}

}  // namespace remote::vt
