/*
 * Computes the dialog's layout from the content rectangle and the measured height of the body,
 * keeping no state between calls. The caller first asks for the text width, measures the body at
 * that width, then passes the height back to get the full set of positions. Both functions share
 * one card width, which makes the measured and the painted line breaks agree.
 */
#include "remote/app/pages/confirm/dialog_geometry.hpp"

#include <algorithm>

namespace remote::app::pages::confirm {
namespace {

constexpr double kMinWidth = 280.0;
constexpr double kMaxWidth = 460.0;
constexpr double kHeight = 224.0;
constexpr double kInset = 24.0;

// The minimum wins over the side margins: a window 1000 wide gives 460, 400 gives 368, and 200
// gives 280.
double card_width(varn_ui::scene::Rect window) { return std::min(std::max(window.width() - 32.0, kMinWidth), kMaxWidth); }

}  // namespace

double dialog_text_width(varn_ui::scene::Rect window) { return card_width(window) - 2.0 * kInset; }

DialogGeometry dialog_geometry(varn_ui::scene::Rect window, double body_height) {
  using varn_ui::scene::Rect;
  // A body up to 58 high keeps the card at 224; a body of 100 gives 92 + 100 + 16 + 58 = 266.
  const double width = card_width(window);
  // Title and address above the body (92), then 16 clear of the buttons' 58.
  const double height = std::max(kHeight, 92.0 + body_height + 16.0 + 58.0);
  const varn_ui::scene::Point centre = window.center();
  const Rect card{centre.x - width / 2.0, centre.y - height / 2.0, centre.x + width / 2.0, centre.y + height / 2.0};
  // Buttons are placed from the card's bottom right corner, so they move down as the body grows.
  const double buttons_top = card.y1 - 58.0;
  const double buttons_bottom = card.y1 - 18.0;
  return DialogGeometry{
      .window = window,
      .card = card,
      .title = {card.x0 + kInset, card.y0 + 28.0},
      .address = {card.x0 + kInset, card.y0 + 58.0},
      .body = {card.x0 + kInset, card.y0 + 92.0},
      .text_width = width - 2.0 * kInset,
      .cancel = Rect{card.x1 - 244.0, buttons_top, card.x1 - 132.0, buttons_bottom},
      .confirm = Rect{card.x1 - 120.0, buttons_top, card.x1 - 18.0, buttons_bottom},
  };
}

}  // namespace remote::app::pages::confirm
