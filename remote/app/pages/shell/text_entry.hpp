#pragma once
// Text that reaches one of the six inputs, typed or set from outside, and its model copy.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ui/input/event.hpp"
#include "platform/ui/text_render/text_renderer.hpp"
#include "platform/ui/widget/clipboard.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::shell {

// The port keeps only the digits 0-9.
std::string digits_only(std::string_view text);

// Offers an event to the focused input; a changed text updates the model (the port is filtered
// and, when something was dropped, reset with the caret at its end). True when the input used it.
bool offer_to_focused_input(const View& app, const varn_ui::input::Event& event,
                            const varn_ui::text_render::TextRenderer& text, varn_ui::widget::Clipboard& clipboard);

// Sets a field's text as an outside caller does (port filtered), updates the model and focuses it.
// Text with control characters (line feeds and tabs aside, which become spaces) is refused with a
// notice and changes nothing.
bool set_field_text(const View& app, std::size_t field, std::string_view text);

}  // namespace remote::app::pages::shell
