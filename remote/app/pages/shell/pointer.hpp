#pragma once
// Pointer moves, buttons and the wheel: hover and tooltips, the press rules, list scrolling.
#include <optional>
#include <string>

#include "platform/ui/app/app.hpp"
#include "platform/ui/input/event.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::shell {

bool handle_pointer_move(const View& app, const varn_ui::input::PointerMove& move, const varn_ui::input::Event& event,
                         varn_ui::app::EventContext& context);
bool handle_pointer_press(const View& app, const varn_ui::input::PointerPress& press,
                          const varn_ui::input::Event& event, varn_ui::app::EventContext& context);
bool handle_wheel(const View& app, const varn_ui::input::Wheel& wheel, const varn_ui::input::Event& event,
                  double scale);

// The tooltip text of the topmost region under the point, if that region has one.
std::optional<std::string> tooltip_text(Seen app, varn_ui::scene::Point point);

}  // namespace remote::app::pages::shell
