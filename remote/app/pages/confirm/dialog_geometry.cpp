#include "remote/app/pages/confirm/dialog_geometry.hpp"

#include <algorithm>

namespace remote::app::pages::confirm {
namespace {

constexpr double kMinWidth = 280.0;
constexpr double kMaxWidth = 460.0;
constexpr double kHeight = 224.0;
constexpr double kInset = 24.0;

}  // namespace

DialogGeometry dialog_geometry(varn_ui::scene::Rect window) {
  using varn_ui::scene::Rect;
  const double width = std::min(std::max(window.width() - 32.0, kMinWidth), kMaxWidth);
  const varn_ui::scene::Point centre = window.center();
  const Rect card{centre.x - width / 2.0, centre.y - kHeight / 2.0, centre.x + width / 2.0, centre.y + kHeight / 2.0};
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
