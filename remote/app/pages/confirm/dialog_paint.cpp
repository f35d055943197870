// The dialog's picture: scrim, card, title, address line, body and the two buttons, all placed
// by dialog_geometry. The title and the address line follow the current row at every paint.
#include <algorithm>
#include <string>
#include <vector>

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
  // Hover is worked out again from the pointer at every paint, so no button state has to be kept
  // or reset when the dialog closes.
  button.hovered = rect.contains(pointer);
  button.draw(context.scene, context.text, context.colors, rect);
}

constexpr double kBodySize = 13.0;
constexpr double kBodyGap = 6.0;

// One painted block of the body: wrapped text, or one unbroken line of a fingerprint.
struct BodyBlock {
  // Text, size and height belong together: the height was measured for this text at this size, and
  // the card height and the position of the next block both depend on it.
  std::string text;
  bool mono = false;
  double size = kBodySize;
  double height = 0.0;
};

// Used for measuring only; the painting itself goes through draw_mono with the same text and size.
varn_ui::scene::TextRun mono_run(std::string text, double size) {
  varn_ui::scene::TextRun run;
  run.text = std::move(text);
  run.size = size;
  run.face = varn_ui::scene::FontFace::Mono;
  return run;
}

// A fingerprint keeps one line at the largest size from 12 down to 9 that fits; longer even
// then, its algorithm and its SHA256 text take a line each, never broken inside.
void add_fingerprint(std::vector<BodyBlock>& blocks, const std::string& key, double width,
                     const varn_ui::text_render::TextRenderer& text) {
  const auto fitted = [&](const std::string& line) {
    const double at_twelve = text.measure_run(mono_run(line, 12.0)).width;
    // The lower bound of 1.0 keeps the division defined for a line that measures zero.
    const double size = std::min(12.0, 12.0 * width / std::max(at_twelve, 1.0));
    return BodyBlock{line, true, std::max(size, 9.0), text.measure_run(mono_run(line, std::max(size, 9.0))).height};
  };
  BodyBlock whole = fitted(key);
  const std::size_t space = key.find(' ');
  // Measured again at the chosen size, because a line held at 9 may still be too wide. Without a
  // space there is nowhere to split, so the key stays whole.
  if (text.measure_run(mono_run(key, whole.size)).width <= width || space == std::string::npos) {
    blocks.push_back(std::move(whole));
    return;
  }
  // Each half is fitted on its own, so a short algorithm name can return to 12 while the longer
  // half stays smaller. Only the first space splits; later ones stay in the second half.
  blocks.push_back(fitted(key.substr(0, space)));
  blocks.push_back(fitted(key.substr(space + 1)));
}

std::vector<BodyBlock> body_blocks(const std::vector<BodyPart>& parts, double width,
                                   const varn_ui::text_render::TextRenderer& text) {
  std::vector<BodyBlock> blocks;
  for (const BodyPart& part : parts) {
    if (part.fingerprint) {
      add_fingerprint(blocks, part.text, width, text);
    } else {
      // The wrap width has to be the one used for painting, or the text would take a different
      // number of lines than the height allows for.
      blocks.push_back(
          {part.text, false, kBodySize, text.measure_wrapped(part.text, kBodySize, FontWeight::Regular, width).height});
    }
  }
  return blocks;
}

double height_of(const std::vector<BodyBlock>& blocks) {
  double height = 0.0;
  for (const BodyBlock& block : blocks) {
    height += block.height;
  }
  // Gaps lie only between blocks: four blocks add 3 * 6 = 18. The empty case is separate because
  // size() - 1 is unsigned and would wrap to a huge number.
  return height + kBodyGap * static_cast<double>(blocks.empty() ? 0 : blocks.size() - 1);
}

}  // namespace

void paint(const View& app, const PaintContext& context) {
  if (!app.state.pending_confirmation) {
    return;
  }
  // Null when the profile was removed while the dialog was open. The dialog is still painted,
  // without an address line, and confirming it then ends in a notice.
  const doc::ConnectionProfile* profile = app.find(connection_of(*app.state.pending_confirmation));
  const DialogTexts texts = current_texts(app);
  // The body comes before the geometry: its width depends on the window alone, but the card's
  // height depends on the wrapped body.
  const std::vector<BodyBlock> body = body_blocks(texts.body_parts, dialog_text_width(context.window), context.text);
  const DialogGeometry geometry = dialog_geometry(context.window, height_of(body));
  const varn_ui::tokens::colors::Colors& colors = context.colors;
  varn_ui::scene::Scene& scene = context.scene;

  varn_ui::tokens::Color scrim = colors.overlay;
  // Only the opacity is replaced; the colour still follows the theme's overlay.
  scrim.a = kScrimOpacity;
  scene.fill_rect(geometry.window, scrim);
  scene.fill_rounded_rect(geometry.card, kCardRadius, varn_ui::chrome::shell::panel_ground(colors));
  varn_ui::surface::edge_outline(scene, geometry.card, kCardRadius, varn_ui::chrome::shell::panel_border(colors));

  context.text.draw_text_wrapped(scene, texts.title, geometry.title, 18.0, FontWeight::Bold, colors.text, geometry.text_width);
  if (profile != nullptr) {
    context.text.draw_text(scene, display_address(*profile), geometry.address, 12.5, colors.muted);
  }
  varn_ui::scene::Point at = geometry.body;
  for (const BodyBlock& block : body) {
    if (block.mono) {
      context.text.draw_mono(scene, block.text, at, block.size, FontWeight::Regular, colors.text);
    } else {
      context.text.draw_text_wrapped(scene, block.text, at, block.size, FontWeight::Regular, colors.muted,
                                     geometry.text_width);
    }
    // Advances by the same gap that height_of counted, which keeps the last block clear of the
    // buttons.
    at.y += block.height + kBodyGap;
  }

  draw_button(context, geometry.cancel, "Cancel", varn_ui::widget::button::Style::Secondary, app.frame.pointer);
  draw_button(context, geometry.confirm, texts.confirm_label, texts.confirm_style, app.frame.pointer);
  // Registers the rectangles just drawn, so clicks land on what is visible. The targets match
  // those accessibility() asks for, and its labels must be kept the same as these.
  register_control(app.frame, geometry.cancel, target::CancelConfirmation{}, varn_ui::a11y::Role::Button, "Cancel");
  register_control(app.frame, geometry.confirm, target::Confirm{}, varn_ui::a11y::Role::Button, texts.confirm_label);
}

}  // namespace remote::app::pages::confirm
