// Paints the session page: the status card while there is no live picture, otherwise the
// toolbar and the terminal, desktop or device picture; pushes the hit regions of what it paints.
#include <algorithm>

#include "platform/ui/chrome/shell.hpp"
#include "platform/ui/widget/button.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/session/prompt/prompt_card.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/session/status_card.hpp"
#include "remote/app/pages/session/terminal/terminal_live.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/pages/fitted_text.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::session {

using varn_ui::a11y::Role;
using varn_ui::scene::FontWeight;
namespace {

using varn_ui::scene::Point;

// The toolbar measures this constant for its geometry and also draws it, so the button is sized
// for the very text it shows.
constexpr std::string_view kFullscreenLabel = "Fullscreen";
constexpr std::string_view kFullscreenHint = "Esc or Ctrl+Alt+Shift+F to exit fullscreen";

// Names the mode in force, not the one a press would switch to. The two texts differ in length, so
// the toolbar measures the current one in each frame.
std::string_view scale_label(bool scale_to_fit) { return scale_to_fit ? "Scale: Fit" : "Scale: 1:1"; }

// The last part of the toolbar's detail text. VNC and RDP leave the switch and share the final
// return, which also serves a value that the switch does not list.
std::string_view stream_word(doc::ConnectionKind kind) {
  switch (kind) {
    case doc::ConnectionKind::Ssh:
      return "shell";
    case doc::ConnectionKind::Varn:
      return "workspace stream";
    case doc::ConnectionKind::Vnc:
    case doc::ConnectionKind::Rdp:
      break;
  }
  return "framebuffer";
}

// Paints the strip above the live picture and registers its buttons. paint_live calls it only
// outside fullscreen, then moves the top of the live area down by the toolbar's height.
void paint_toolbar(const View& app, const PaintContext& context, const Rect& area, const doc::ConnectionProfile& profile) {
  // A shell has no picture to scale, so SSH asks the geometry for a bar without the scale and
  // fullscreen buttons. Their rectangles are optional for that reason and are tested before use.
  const bool picture_controls = profile.kind != doc::ConnectionKind::Ssh;
  const std::string_view scale = scale_label(app.state.session_display.scale_to_fit);
  const ToolbarGeometry bar =
      toolbar_geometry(area, picture_controls, context.text.measure_weighted(kFullscreenLabel, 13, FontWeight::Semibold).width,
                       context.text.measure_weighted(scale, 13, FontWeight::Semibold).width);
  const auto& colors = context.colors;
  context.scene.fill_rect(bar.bar, colors.panel);
  context.scene.fill_rect(Rect{bar.bar.x0, bar.bar.y1 - 1, bar.bar.x1, bar.bar.y1},
                          varn_ui::chrome::shell::chrome_hairline(colors));
  const double middle = bar.bar.center().y;
  context.scene.fill_circle(Point{area.x0 + 18, middle}, 5, colors.success);
  // The texts end 12 before the first button, cut with "…" where the window is narrow: the name
  // keeps at least half the room, the detail takes what is left.
  const double text_end = (bar.scale ? bar.scale->x0 : bar.disconnect.x0) - 12;
  // The texts start 32 from the left edge, past the status dot, which is centred at 18 with radius
  // 5 and so ends at 23. The room is held at zero when the buttons leave none.
  const double room = std::max(text_end - (area.x0 + 32), 0.0);
  // The name may take all but the 8 gap and the shortest detail, "· …". With 300 of room and 20
  // for that detail it gets max(272, 150) = 272; with only 40 of room it gets max(12, 20) = 20.
  const double name_room = std::max(room - context.text.measure("· …", 12).width - 8, room / 2);
  const std::string shown_name = fitted_text(context.text, profile.name, 14, FontWeight::Semibold, name_room);
  // An empty name is measured as "Ag" to get a usual line height. Its width is then set to zero
  // below, so the detail does not start after letters that were not drawn.
  const varn_ui::scene::Size name = context.text.measure_weighted(shown_name.empty() ? "Ag" : shown_name, 14, FontWeight::Semibold);
  const double name_width = shown_name.empty() ? 0 : name.width;
  context.text.draw_text_weighted(context.scene, shown_name, Point{area.x0 + 32, middle - name.height / 2}, 14,
                                  FontWeight::Semibold, colors.text);
  const double detail_x = area.x0 + 32 + name_width + 8;
  // A shell's window title (OSC 0/2) says more than "shell" does.
  std::string stream = std::string(stream_word(profile.kind));
  // The session pointer may be null, and a session of another type gives a null `ssh`. In both
  // cases, and for an empty title, the plain stream word stays.
  if (const auto* ssh = app.active_session() ? std::get_if<ssh::SshSession>(app.active_session()) : nullptr;
      ssh != nullptr && !ssh->terminal().title().empty()) {
    stream = ssh->terminal().title();
  }
  const std::string detail = fitted_text(context.text, "· " + display_address(profile) + " · " + stream, 12,
                                         FontWeight::Regular, text_end - detail_x);
  // The height comes from "Ag" rather than from the detail itself, so the line does not depend on
  // which characters the address or title holds.
  const double detail_height = context.text.measure("Ag", 12).height;
  if (!detail.empty()) {
    context.text.draw_text(context.scene, detail, Point{detail_x, middle - detail_height / 2}, 12, colors.muted);
  }

  // The same rectangle is painted and registered, so what can be pressed matches what is seen. The
  // accessible name of the scale button stays fixed while its visible label follows the mode.
  if (bar.scale && bar.fullscreen) {
    paint_button(context, scale, varn_ui::widget::button::Style::Secondary, *bar.scale, app.frame.pointer);
    paint_button(context, kFullscreenLabel, varn_ui::widget::button::Style::Secondary, *bar.fullscreen, app.frame.pointer);
    register_control(app.frame, *bar.scale, target::ToggleScale{}, Role::ToggleButton, kScaleName);
    register_control(app.frame, *bar.fullscreen, target::ToggleFullscreen{}, Role::Button,
                     fullscreen_name(app.state.session_display.fullscreen));
  }
  paint_button(context, "Disconnect", varn_ui::widget::button::Style::DestructiveQuiet, bar.disconnect, app.frame.pointer);
  register_control(app.frame, bar.disconnect, target::Disconnect{}, Role::Button, "Disconnect");
}

// Draws the remote picture inside `live` and writes the corrected pan and the drawn rectangle back
// to the frame's session view, which outlives this call.
void paint_picture(const View& app, const PaintContext& context, const Rect& live) {
  SessionViewState& view = app.frame.session_view;
  // Black covers the whole area first, so the parts that the picture does not reach are painted
  // too.
  context.scene.fill_rect(live, varn_ui::scene::Color{0, 0, 0, 1});
  if (!view.picture) {
    // Without a picture, no rectangle of an earlier one may remain.
    view.desktop_rect.reset();
    context.text.draw_text(context.scene, "Connected — waiting for the first framebuffer update…",
                           Point{live.x0 + 24, live.y0 + 24}, 13, context.colors.muted);
  } else {
    const varn_ui::scene::ImageData& picture = *view.picture;
    const bool fit = app.state.session_display.scale_to_fit;
    // The pan follows the area: a window that grew, or a picture that shrank, never leaves it
    // pointing past the picture's edge.
    const Point limit = pan_limit(live, picture.width, picture.height);
    // With a limit of 200, a pan of 300 becomes 200. This has to come before picture_rect and
    // pan_indicators, which both place things by the pan.
    view.pan = {std::clamp(view.pan.x, 0.0, limit.x), std::clamp(view.pan.y, 0.0, limit.y)};
    const Rect drawn = picture_rect(live, picture.width, picture.height, fit, view.pan);
    // The sizes are divisors below, so a picture with a zero side counts as 1 on that side.
    const double width = std::max<std::uint32_t>(picture.width, 1);
    const double height = std::max<std::uint32_t>(picture.height, 1);
    // At 1:1 the picture can be larger than the area; without the clip it would paint over the
    // toolbar.
    context.scene.push_clip(live);
    // The image is drawn in its own pixel units, and the transform moves and scales it into place.
    // A 1920 wide picture drawn 960 wide gets a horizontal scale of 0.5.
    context.scene.push_transform({drawn.x0, drawn.y0, drawn.width() / width, drawn.height() / height});
    context.scene.draw_image(picture, Rect{0, 0, width, height});
    context.scene.pop_transform();
    context.scene.pop_clip();
    // This is the whole drawn rectangle, not cut to `live`, so at 1:1 it can reach past the
    // visible area.
    view.desktop_rect = drawn;
    // A fitted picture has nothing to pan. At 1:1 either thumb can still be absent on its own.
    if (!fit) {
      const PanIndicators indicators = pan_indicators(live, picture.width, picture.height, view.pan);
      for (const auto& thumb : {indicators.horizontal, indicators.vertical}) {
        if (thumb) {
          context.scene.fill_rounded_rect(*thumb, 2, context.colors.text.with_opacity(0.55));
        }
      }
    }
  }
  // Fullscreen has no toolbar, so the way out is shown here. It is drawn last to lie over the
  // picture, and its right end stays 16 from the edge.
  if (app.state.session_display.fullscreen) {
    const double width = context.text.measure(kFullscreenHint, 12).width;
    context.text.draw_text(context.scene, kFullscreenHint, Point{live.x1 - 16 - width, live.y0 + 12}, 12,
                           context.colors.muted);
  }
}

void paint_live(const View& app, const PaintContext& context, const Rect& area, const doc::ConnectionProfile& profile) {
  Rect live = area;
  if (!app.state.session_display.fullscreen) {
    paint_toolbar(app, context, area, profile);
    live.y0 += kToolbarHeight;
  }
  // Recorded before the kinds part ways, so terminal and picture sessions both leave their surface
  // for the rest of the page.
  app.frame.session_page.painted.surface = live;
  if (profile.kind != doc::ConnectionKind::Ssh) {
    paint_picture(app, context, live);
    return;
  }
  if (const auto* ssh = app.active_session() ? std::get_if<ssh::SshSession>(app.active_session()) : nullptr) {
    terminal::paint_live_terminal(app, context, live, ssh->terminal());
  } else {
    // A review state without a shell: an empty terminal.
    paint_terminal(context, live, vt::TerminalScreen(app.state.terminal_size.columns, app.state.terminal_size.rows));
  }
}

}  // namespace

void paint(const View& app, const PaintContext& context) {
  // Cleared before the early returns, so a frame that shows a card or the missing profile text
  // leaves no surface from the last live frame.
  app.frame.session_page.painted = {};
  const ShownSession shown = shown_session(app);
  // Fullscreen widens the cards and messages to the window as well, not only the live view.
  const Rect area = app.state.session_display.fullscreen ? context.window : context.area;
  // Everything below dereferences the profile, so this check has to stay first.
  if (shown.profile == nullptr) {
    context.text.draw_text(context.scene, "Connection no longer exists.", Point{area.x0 + 24, area.y0 + 24}, 14,
                           context.colors.muted);
    return;
  }
  // A login question takes the "Connecting…" card's place until it is answered.
  if (paint_prompt_card(app, context, area, *shown.profile)) {
    return;
  }
  std::optional<FailedAttempt> attempt;
  if (shown.failed_at) {
    attempt = FailedAttempt{shown.attempt, clock_time(*shown.failed_at)};
  }
  // An empty result means the session is connected, and the live view takes over.
  std::optional<CardContent> card = card_content(shown.status, shown.profile->kind, shown.host_key, attempt);
  if (!card) {
    paint_live(app, context, area, *shown.profile);
    return;
  }
  // Messages are free text of any length: long ones take more lines instead of leaving the card.
  card->lines = wrap_detail_lines(card->lines, card_text_width(area),
                                  [&](std::string_view text) { return context.text.measure(text, 13).width; });
  // Must follow the wrapping: the geometry depends on the number of lines after it. Painting and
  // registering below share this one result, so the buttons and their hit regions agree.
  const CardGeometry geometry = card_geometry(area, card->lines.size(), card->buttons);
  paint_card(context, *card, geometry, *shown.profile, app.frame.pointer);
  for (const CardButtonSlot& slot : geometry.buttons) {
    register_control(app.frame, slot.rect, card_target(slot.button, shown.profile->id), Role::Button,
                     std::string(card_button_name(slot.button)));
  }
}

}  // namespace remote::app::pages::session
