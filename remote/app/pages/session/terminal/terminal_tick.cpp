/*
 * Works out the grid that fits the laid-out area on each tick, lets the resize follower decide
 * when to announce it, then moves a waiting paste on.
 */
#include "remote/app/pages/session/terminal/terminal_tick.hpp"

#include "remote/app/pages/session/terminal/grid_geometry.hpp"
#include "remote/app/pages/session/terminal/terminal_live.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::session::terminal {

void follow_terminal_area(const View& app, std::chrono::steady_clock::time_point now) {
  const varn_ui::scene::Rect& content = app.state.navigation.content_rect;
  if (content.width() <= 0 || content.height() <= 0) {
    return;  // not laid out yet
  }
  const TerminalMetrics metrics{app.state.session_display.terminal_text_size};
  const ssh::PtySize wanted =
      grid_for_area(terminal_area(app.state), kGridInset, CellPitch{metrics.cell_width(), metrics.cell_height()});
  const LiveSession* session = app.active_session();
  const bool shell_runs = session != nullptr && std::holds_alternative<ssh::SshSession>(*session);
  // A size comes back only when it is to be announced. The last argument is true without an SSH
  // session, also when the active session is of another kind, and lets the size through without
  // the wait.
  if (const auto size = app.frame.session_page.terminal.resize.observe(wanted, app.state.terminal_size, now,
                                                                       !shell_runs)) {
    app.activate(target::TerminalResized{*size});
  }
  continue_paste(app);
}

bool resize_waiting(const View& app) { return app.frame.session_page.terminal.resize.waiting(); }

}  // namespace remote::app::pages::session::terminal
