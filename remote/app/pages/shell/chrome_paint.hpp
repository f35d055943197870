#pragma once
// The window chrome over the page: the notice toast, the narrow layout's scrim and navigation
// button, the rail and the hover tooltip. Each pushes its hit regions as it paints.
#include <string>

#include "remote/app/app_state.hpp"
#include "remote/app/pages/shell/shell_layout.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app::pages::shell {

void paint_notice(const View& app, const PaintContext& context, const ShellLayout& layout);
inline constexpr char kDismissNoticeLabel[] = "Dismiss notice";
// The tint under a hovered rail item (over the rail's panel colour).
varn_ui::scene::Color rail_hover_fill(const varn_ui::tokens::colors::Colors& colors);
// Scrim and navigation button, then the rail, then the tooltip.
// The navigation button's accessible name, which follows the rail's explicit state.
std::string navigation_button_label(const AppState& state);
void paint_chrome(const View& app, const PaintContext& context, const ShellLayout& layout);

}  // namespace remote::app::pages::shell
