#pragma once
// AppState: everything the window shows and the user changed, as plain values. `update`
// (update/update.hpp) is its only writer; the pages read it, and what happens outside it
// (transports, the document, the host-key store) is asked for as effects.
//
// What is not here: the window's frame state (hit regions, pointer, tooltip, text inputs' carets,
// each page's geometry of the last frame: pages/shell/frame.hpp) and the running transports
// (live_sessions.hpp), which the effects runner in RemoteApp owns.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/uuid.hpp"
#include "remote/app/discovered_device.hpp"
#include "remote/app/form_state.hpp"
#include "remote/app/navigation_state.hpp"
#include "remote/app/page.hpp"
#include "remote/app/pending_confirmation.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/session/session_status.hpp"
#include "remote/ssh/host_key_problem.hpp"
#include "remote/ssh/login_prompt.hpp"
#include "remote/ssh/ssh_input.hpp"

namespace remote::app {

// Names one session for the whole life of the application; a key is never given twice.
struct SessionKey {
  std::uint64_t value = 0;
  friend auto operator<=>(const SessionKey&, const SessionKey&) = default;
};

// One session as the window knows it: which saved connection it belongs to, and what the last
// tick read from its transport.
struct SessionEntry {
  SessionKey key;
  varn_base::Uuid connection;
  std::optional<session::SessionStatus> status{};
  std::optional<ssh::HostKeyProblem> host_key{};  // SSH only: the server key of its last attempt
  // Attempts in a row at this connection on the session page (Retry counts up, leaving resets),
  // and when this one failed, so a retry that fails at once still shows that it happened.
  unsigned attempt = 1;
  std::optional<std::chrono::system_clock::time_point> failed_at{};
  // SSH only: the login question waiting for the user (the server's texts, never an answer), and
  // which of its fields takes typing.
  std::optional<ssh::LoginPrompt> prompt{};
  std::size_t prompt_focus = 0;
};

// The sessions, keyed, with the one the session page shows.
struct Sessions {
  std::vector<SessionEntry> entries;
  std::optional<SessionKey> active;
  SessionKey last_key;  // the newest key given; the next session takes the one after it

  const SessionEntry* find(SessionKey key) const;
  SessionEntry* find(SessionKey key);
  const SessionEntry* active_entry() const { return active ? find(*active) : nullptr; }
  std::optional<varn_base::Uuid> active_connection() const;
  std::optional<session::SessionStatus> active_status() const;
};

// A list row's button that has keyboard focus: Tab walks from the search field through the rows'
// buttons, and Enter or Space presses the focused one.
enum class RowControl { Favorite, Edit, Connect };
struct RowFocus {
  varn_base::Uuid connection;
  RowControl control = RowControl::Favorite;
  friend bool operator==(const RowFocus&, const RowFocus&) = default;
};

// How the session page shows a remote picture; kept across sessions except fullscreen.
struct SessionDisplay {
  bool fullscreen = false;
  bool scale_to_fit = true;
  double terminal_text_size = 14;  // the terminal's zoom, 8 to 32
};

struct AppState {
  std::vector<doc::ConnectionProfile> connections;
  std::vector<DiscoveredDevice> devices;
  std::string search_text;
  std::optional<varn_base::Uuid> selected_connection;
  FormState form;
  Page page = page::List{};
  // Which text field takes typing (kSearchField..kGroupField). It is here rather than with the
  // inputs because leaving a form field is what makes its problems show.
  std::optional<std::size_t> focused_field;
  // Never set together with focused_field: focusing one clears the other.
  std::optional<RowFocus> row_focus;
  std::optional<std::string> notice;
  std::optional<PendingConfirmation> pending_confirmation;
  NavigationState navigation;
  Sessions sessions;
  SessionDisplay session_display;
  // The terminal grid the window has room for: a new SSH session's pseudo-terminal starts at it,
  // and a change is sent to the running one.
  ssh::PtySize terminal_size;
  bool document_adopted = false;  // the first synchronisation with the document happened
  bool quit_requested = false;

  const doc::ConnectionProfile* find(const varn_base::Uuid& id) const;
  doc::ConnectionProfile* find(const varn_base::Uuid& id);
  // The active session while the session page shows it and it waits on a login question.
  const SessionEntry* asking() const;
  SessionEntry* asking();
};

}  // namespace remote::app
