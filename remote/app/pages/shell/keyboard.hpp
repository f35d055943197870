#pragma once
// The keyboard rules of the window, tried in order; the first that applies decides.
#include "platform/ui/app/app.hpp"
#include "platform/ui/input/event.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::shell {

bool handle_key(const View& app, const varn_ui::input::KeyEvent& key, varn_ui::app::EventContext& context);

}  // namespace remote::app::pages::shell
