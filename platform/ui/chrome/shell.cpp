/*
 * Derives the chrome's colours from the theme's panel colour, lifted least for the ground and most
 * for the border.
 */
#include "platform/ui/chrome/shell.hpp"

namespace varn_ui::chrome::shell {

Color chrome_hairline(const Colors& colors) {
  return Colors::lift(colors.panel, 0.12);
}

Color panel_ground(const Colors& colors) {
  return Colors::lift(colors.panel, 0.03);
}

Color panel_border(const Colors& colors) {
  return Colors::lift(colors.panel, 0.18);
}

}  // namespace varn_ui::chrome::shell
