// The dialog's picture: scrim, card, title, address line, body and the two buttons, all placed
// by dialog_geometry. The title and the address line follow the current row at every paint.
#include "platform/ui/chrome/shell.hpp"
#include "platform/ui/surface/surface.hpp"
#include "platform/ui/widget/button.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/pages/confirm/dialog_geometry.hpp"
#include "remote/app/pages/confirm/dialog_texts.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::confirm {

using varn_ui::scene::FontWeight;
namespace {

constexpr double kScrimOpacity = 0.62;
constexpr double kButtonTextSize = 13.0;

void draw_button(const PaintContext& context, const varn_ui::scene::Rect& rect, std::string label, varn_ui::widget::button::Style style,
                 varn_ui::scene::Point pointer) {
  varn_ui::widget::button::Button button{.label = std::move(label), .style = style, .text_size = kButtonTextSize};
  button.hovered = rect.contains(pointer);
  button.draw(context.scene, context.text, context.colors, rect);
}

}  // namespace

void paint(const View& app, const PaintContext& context) {
  if (!app.state.pending_confirmation) {
    return;
  }
  const DialogGeometry geometry = dialog_geometry(context.window);
  const doc::ConnectionProfile* profile = app.find(connection_of(*app.state.pending_confirmation));
  const DialogTexts texts = current_texts(app);
  const varn_ui::tokens::colors::Colors& colors = context.colors;
  varn_ui::scene::Scene& scene = context.scene;

  varn_ui::tokens::Color scrim = colors.overlay;
  scrim.a = kScrimOpacity;
  scene.fill_rect(geometry.window, scrim);
  scene.fill_rounded_rect(geometry.card, kCardRadius, varn_ui::chrome::shell::panel_ground(colors));
  varn_ui::surface::edge_outline(scene, geometry.card, kCardRadius, varn_ui::chrome::shell::panel_border(colors));

  context.text.draw_text_wrapped(scene, texts.title, geometry.title, 18.0, FontWeight::Bold, colors.text, geometry.text_width);
  if (profile != nullptr) {
    context.text.draw_text(scene, display_address(*profile), geometry.address, 12.5, colors.muted);
  }
  context.text.draw_text_wrapped(scene, texts.body, geometry.body, 13.0, FontWeight::Regular, colors.muted, geometry.text_width);

  draw_button(context, geometry.cancel, "Cancel", varn_ui::widget::button::Style::Secondary, app.frame.pointer);
  draw_button(context, geometry.confirm, texts.confirm_label, texts.confirm_style, app.frame.pointer);
  register_control(app.frame, geometry.cancel, target::CancelConfirmation{}, varn_ui::a11y::Role::Button, "Cancel");
  register_control(app.frame, geometry.confirm, target::Confirm{}, varn_ui::a11y::Role::Button, texts.confirm_label);
}

}  // namespace remote::app::pages::confirm
