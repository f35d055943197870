#pragma once
// The window's state between frames, owned by the shell and never part of AppState: the text
// inputs (caret, selection, scroll; their text follows the model), the hit regions and geometry
// of the last painted frame, the pointer, the tooltip, the newest remote picture and each page's
// own frame state.
#include <array>
#include <chrono>
#include <vector>

#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/widget/text_input.hpp"
#include "platform/ui/widget/tooltip.hpp"
#include "remote/app/form_state.hpp"
#include "remote/app/hit_region.hpp"
#include "remote/app/pages/form/form_view_state.hpp"
#include "remote/app/pages/list/list_state.hpp"
#include "remote/app/pages/session/session_page_state.hpp"
#include "remote/app/pages/shell/shell_state.hpp"
#include "remote/app/session_view_state.hpp"

namespace remote::app::pages::shell {

using Clock = std::chrono::steady_clock;

struct Frame {
  std::array<varn_ui::widget::text_input::TextInput, kFieldCount> text_inputs;
  std::vector<HitRegion> hit_regions;
  varn_ui::scene::Point pointer{-1.0, -1.0};
  varn_ui::widget::tooltip::TooltipHost tooltip{std::chrono::milliseconds(500)};
  Clock::time_point last_frame;
  bool animations_enabled = true;
  SessionViewState session_view;
  ShellState shell;
  list::ListState list;
  form::FormViewState form_view;
  session::SessionPageState session_page;

  explicit Frame(Clock::time_point now);
};

}  // namespace remote::app::pages::shell
