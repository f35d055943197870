#pragma once
// The live terminal of a connected SSH session on the session page: painting it with the
// scrollback view, its indicator and the "new output" chip, and the input that belongs to the
// view rather than the remote (scrolling keys and the wheel, the chip).
#include "platform/ui/input/event.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "platform/ui/widget/clipboard.hpp"
#include "remote/app/paint_context.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::app::pages {
struct View;
}

namespace remote::app::pages::session::terminal {

inline constexpr char kNewOutputLabel[] = "↓ new output";

void paint_live_terminal(const View& app, const PaintContext& context, const varn_ui::scene::Rect& live,
                         const vt::TerminalScreen& screen);

// Pointer input over the live terminal of a connected shell: the wheel, the chip, selecting
// with the primary button (double click: words, triple: lines) and pasting PRIMARY with the
// middle one. True when used. The selection goes to PRIMARY when the button comes up.
bool terminal_pointer(const View& app, const varn_ui::input::Event& event, varn_ui::widget::Clipboard* clipboard);
// Keys that belong to the view: Shift+PageUp/PageDown/Home/End move it, Ctrl+Shift+C copies the
// selection to CLIPBOARD, Ctrl+Shift+V and Shift+Insert paste CLIPBOARD. True when used.
bool terminal_view_key(const View& app, const varn_ui::input::KeyEvent& key, varn_ui::widget::Clipboard& clipboard);
// A key the remote took: the view returns to the bottom.
void typed_to_remote(const View& app);
// Each tick, once the session's output was read: a view scrolled back keeps its lines (and
// shows the new-output chip), and the selection moves with its lines or ends when they change.
void follow_terminal_output(const View& app);
// Each tick: what is left of a paste goes on to the session as its input queue takes it.
void continue_paste(const View& app);
// Pastes text as the shell's terminal asks for (bracketed or not); false without a shell.
bool paste_text(const View& app, std::string_view text);
// The selected text of the shown terminal; empty without a selection.
std::string selection_text(const View& app);

}  // namespace remote::app::pages::session::terminal
