#pragma once
// The semantic control table: ids of the accessibility tree resolved to targets or text edits.
#include <string_view>

#include "platform/ui/widget/semantic_action_bindings.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::shell {

// True when the id was handled; ids that do not parse or name nothing change nothing.
bool invoke_control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::shell
