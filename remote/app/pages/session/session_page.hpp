#pragma once
// The session page: the status card, the live terminal, the remote desktop and device picture,
// fullscreen and scaling, and input to the remote.
#include <optional>
#include <string_view>

#include "platform/ui/a11y/access_node.hpp"
#include "platform/ui/input/event.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "remote/app/paint_context.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::session {


// Keyboard rule for a connected device session: a key press or release with a physical code
// goes to the device, on any page (Escape in fullscreen excepted: it is never taken here).
// True when the device took it.
bool key_to_device(const View& app, const varn_ui::input::KeyEvent& key);
// Keyboard rule for a connected SSH or VNC session shown on the page: key presses go to the
// remote (Escape in fullscreen excepted). True when it took the key.
bool key_to_terminal_or_desktop(const View& app, const varn_ui::input::KeyEvent& key);
// Pointer moves, presses, releases and wheel turns inside the shown part of the desktop of a
// connected VNC or device session belong to the remote, except what pans a 1:1 view. True when
// consumed.
bool pointer_to_remote(const View& app, const varn_ui::input::Event& event);
// At 1:1 with a picture larger than the area: the wheel (Shift: sideways) and a middle-button
// drag move the view; true when the event was used so.
bool pan_view(const View& app, const varn_ui::input::Event& event);

void paint(const View& app, const PaintContext& context);
varn_ui::a11y::AccessNode accessibility(Seen app);
// The page's slice of the control table: "remote.session.disconnect", "remote.session.scale",
// "remote.session.fullscreen" and the key buttons "remote.connection:{id}:trust-key" /
// ":forget-key"; nothing for other ids.
std::optional<bool> control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app::pages::session
