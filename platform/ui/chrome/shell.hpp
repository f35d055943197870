#pragma once
// Colours of the window chrome: hairlines between chrome and content, dialog panels.
#include "platform/ui/tokens/colors.hpp"

namespace varn_ui::chrome::shell {

using tokens::Color;
using tokens::colors::Colors;

Color chrome_hairline(const Colors& colors);
Color panel_ground(const Colors& colors);
Color panel_border(const Colors& colors);

}  // namespace varn_ui::chrome::shell
