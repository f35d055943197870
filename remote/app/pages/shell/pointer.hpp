#pragma once
// Pointer moves, buttons and the wheel: hover and tooltips, the press rules, list scrolling.
#include <optional>
#include <string>

#include "platform/ui/app/app.hpp"
#include "platform/ui/input/event.hpp"

namespace remote::app {
class RemoteApp;
}

namespace remote::app::pages::shell {

bool handle_pointer_move(RemoteApp& app, const varn_ui::input::PointerMove& move, const varn_ui::input::Event& event,
                         varn_ui::app::EventContext& context);
bool handle_pointer_press(RemoteApp& app, const varn_ui::input::PointerPress& press,
                          const varn_ui::input::Event& event, varn_ui::app::EventContext& context);
bool handle_wheel(RemoteApp& app, const varn_ui::input::Wheel& wheel, const varn_ui::input::Event& event,
                  double scale);

// The tooltip text of the topmost region under the point, if that region has one.
std::optional<std::string> tooltip_text(const RemoteApp& app, varn_ui::scene::Point point);

}  // namespace remote::app::pages::shell
