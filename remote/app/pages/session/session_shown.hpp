#pragma once
// What the session page's paint, accessibility and input share: the session the page shows, and
// the target of each status-card button.
#include <chrono>
#include <optional>
#include <string_view>

#include "remote/app/pages/session/session_layout.hpp"
#include "remote/app/ui_target.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/session/session_status.hpp"
#include "remote/ssh/host_key_problem.hpp"

namespace remote::app::pages {
struct Seen;
struct View;
}

namespace remote::app::pages::session {

// The session shown on the page, if the page shows the connection the session belongs to.
struct ShownSession {
  const doc::ConnectionProfile* profile = nullptr;
  std::optional<remote::session::SessionStatus> status;
  std::optional<ssh::HostKeyProblem> host_key;
  unsigned attempt = 1;
  std::optional<std::chrono::system_clock::time_point> failed_at;
};

ShownSession shown_session(Seen app);

bool is_connected(const std::optional<remote::session::SessionStatus>& status);

// What a press on a card button activates: Retry connects again, the key buttons open their
// dialogs, "Back to list" disconnects.
UiTarget card_target(CardButton button, const varn_base::Uuid& id);
// A card button's accessible name.
std::string_view card_button_name(CardButton button);
// The toolbar's accessible names.
inline constexpr char kScaleName[] = "Scale remote desktop to fit";
inline const char* fullscreen_name(bool fullscreen) { return fullscreen ? "Exit fullscreen" : "Enter fullscreen"; }

}  // namespace remote::app::pages::session
