#pragma once
// The colour roles every page paints with. One dark theme; pages name roles, never values.
#include "platform/ui/tokens/color.hpp"

namespace varn_ui::tokens::colors {

struct Colors {
  Color background;  // window ground
  Color panel;       // raised surfaces and cards
  Color text;
  Color muted;  // secondary text
  Color accent;
  Color success;
  Color warning;
  Color danger;
  Color info;
  Color device;
  Color overlay;    // shade over the whole window under a dialog
  Color focus;      // focus rings and the text caret
  Color selection;  // selected text in a text input

  static Colors dark();

  // Moves a colour towards white by `amount` (0 keeps it, 1 is white) and keeps its alpha:
  // the hover tint of inactive items.
  static Color lift(Color color, double amount);
};

}  // namespace varn_ui::tokens::colors
