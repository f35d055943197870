#pragma once
// The window chrome over the page: the notice toast, the narrow layout's scrim and navigation
// button, the rail and the hover tooltip. Each pushes its hit regions as it paints.
#include <string>

#include "remote/app/app_state.hpp"
#include "remote/app/pages/shell/shell_layout.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app::pages::shell {

void paint_notice(const View& app, const PaintContext& context, const ShellLayout& layout);
// Scrim and navigation button, then the rail, then the tooltip.
// The navigation button's accessible name, which follows the rail's explicit state.
std::string navigation_button_label(const AppState& state);
void paint_chrome(const View& app, const PaintContext& context, const ShellLayout& layout);

}  // namespace remote::app::pages::shell
