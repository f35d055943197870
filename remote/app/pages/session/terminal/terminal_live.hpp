#pragma once
// The live terminal of a connected SSH session on the session page: painting it with the
// scrollback view, its indicator and the "new output" chip, and the input that belongs to the
// view rather than the remote (scrolling keys and the wheel, the chip).
#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/app/paint_context.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::app::pages {
struct View;
}

namespace remote::app::pages::session::terminal {

inline constexpr char kNewOutputLabel[] = "↓ new output";

void paint_live_terminal(const View& app, const PaintContext& context, const varn_ui::scene::Rect& live,
                         const vt::TerminalScreen& screen);

// Wheel turns and presses over the live terminal of a connected shell; true when used.
bool terminal_pointer(const View& app, const varn_ui::input::Event& event);
// Shift+PageUp/PageDown/Home/End move the view; true when used. Any other key the remote takes
// returns the view to the bottom (typed_to_remote).
bool terminal_view_key(const View& app, const varn_ui::input::KeyEvent& key);
void typed_to_remote(const View& app);

}  // namespace remote::app::pages::session::terminal
