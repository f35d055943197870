#pragma once
// The window's geometry for one frame: where the page goes, and where the rail, its items and
// the narrow layout's navigation button and scrim are. Computed once, then painted, pushed as
// hit regions and kept for the accessibility tree.
#include <array>
#include <optional>

#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "remote/app/ui_target.hpp"

namespace remote::app {
struct Seen;
struct View;
struct NavigationState;
}

namespace remote::app::pages::shell {

using varn_ui::scene::Rect;

inline constexpr double kRailWidth = 64.0;

struct RailItem {
  const char* glyph;
  const char* label;  // the accessible name
  UiTarget target;
  Rect rect;
  bool active = false;
};

struct ShellLayout {
  Rect window;
  Rect area;  // where the page draws
  double reveal = 0.0;
  std::optional<Rect> rail;  // none when hidden
  std::array<RailItem, 2> items{};
  std::optional<Rect> nav_button;  // narrow layout only
  double scrim_opacity = 0.0;      // narrow layout only, 0 when no scrim
  // The notice toast: an opaque card at the bottom right with its message wrapped inside and a
  // close button. The list keeps its rows above it.
  struct Notice {
    Rect card;
    Rect close;
    varn_ui::scene::Point message_at;
    double message_wrap = 0.0;
  };
  std::optional<Notice> notice;
  // False while a dialog is open: the rail and the button are still drawn under its scrim (the
  // window keeps its shape), but nothing of them reacts to the pointer and no tooltip shows.
  bool chrome = true;
};

ShellLayout lay_out_shell(Seen app, const varn_ui::text_render::TextRenderer& text);

// The notice's sizes, shared with its painter.
namespace notice_size {
inline constexpr double title = 12.5;
inline constexpr double message = 12.0;
inline constexpr double close = 28.0;
}  // namespace notice_size
inline constexpr char kNoticeTitle[] = "Action needs review";

// The left edge of the page: the window's edge in a fullscreen session, 64 in from it in the
// narrow layout, pushed by the rail's reveal in the wide layout.
double content_left(const NavigationState& navigation, double reveal, bool fullscreen_session);

}  // namespace remote::app::pages::shell
