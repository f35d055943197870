/*
 * Holds the fixed terminal colours and looks them up by index; a colour's position in the table is
 * its index, so entries must not be reordered.
 */
#include "platform/ui/tokens/terminal_palette.hpp"

#include <algorithm>

namespace varn_ui::tokens::terminal_palette {

TerminalPalette TerminalPalette::dark() {
  return TerminalPalette{
      .foreground = Color::from_rgb(0xd8dee9),
      .background = Color::from_rgb(0x0c0f13),
      .indexed = {Color::from_rgb(0x1c2128), Color::from_rgb(0xe5534b), Color::from_rgb(0x57ab5a),
                  Color::from_rgb(0xc69026), Color::from_rgb(0x539bf5), Color::from_rgb(0xb083f0),
                  Color::from_rgb(0x39c5cf), Color::from_rgb(0xadbac7), Color::from_rgb(0x545d68),
                  Color::from_rgb(0xff938a), Color::from_rgb(0x6bc46d), Color::from_rgb(0xdaaa3f),
                  Color::from_rgb(0x6cb6ff), Color::from_rgb(0xdcbdfb), Color::from_rgb(0x56d4dd),
                  Color::from_rgb(0xf0f6fc)},
  };
}

Color TerminalPalette::color(std::size_t index) const {
  // Clamps to the last entry: index 3 reads entry 3, while 200 becomes min(200, 15) and reads
  // entry 15.
  return indexed[std::min<std::size_t>(index, indexed.size() - 1)];
}

}  // namespace varn_ui::tokens::terminal_palette
