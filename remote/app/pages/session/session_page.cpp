// The session page's state between frames and its two display toggles; paint, accessibility and
// input each have a file of their own.
#include "remote/app/pages/session/session_page.hpp"

#include <algorithm>

#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/shell/controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::session {

using remote::session::SessionStatus;

// Gathers what the page shows. Outside a session page everything stays empty, and the profile is
// null if the connection cannot be found.
ShownSession shown_session(Seen app) {
  const auto* page = std::get_if<page::Session>(&app.state.page);
  if (page == nullptr) {
    return {};
  }
  ShownSession shown;
  shown.profile = app.find(page->connection);
  // Status and key details are taken only if the active session belongs to this page's connection;
  // another connection's session leaves the status empty, which reads as not connected.
  if (const SessionEntry* entry = app.state.sessions.active_entry(); entry && entry->connection == page->connection) {
    shown.status = entry->status;
    shown.host_key = entry->host_key;
    shown.attempt = entry->attempt;
    shown.failed_at = entry->failed_at;
  }
  return shown;
}

bool is_connected(const std::optional<SessionStatus>& status) {
  return status && status->state == SessionStatus::State::Connected;
}

// Retry and the key and edit targets carry the profile's id. BackToList falls out of the switch to
// Disconnect, which needs none.
UiTarget card_target(CardButton button, const varn_base::Uuid& id) {
  switch (button) {
    case CardButton::Retry:
      return target::Connect{id};
    case CardButton::TrustKey:
      return target::TrustHostKey{id};
    case CardButton::ForgetKey:
      return target::ForgetHostKey{id};
    case CardButton::EditProfile:
      return target::Edit{id};
    case CardButton::BackToList:
      break;
  }
  return target::Disconnect{};
}

// Returns string literals, so the view stays valid for any caller.
std::string_view card_button_name(CardButton button) {
  switch (button) {
    case CardButton::Retry:
      return "Retry connection";
    case CardButton::TrustKey:
      return "Trust key";
    case CardButton::ForgetKey:
      return "Forget key";
    case CardButton::EditProfile:
      return "Edit connection";
    case CardButton::BackToList:
      break;
  }
  return "Back to list";
}

// An empty result means the id is not handled by this page, as distinct from whatever
// invoke_control reports for one that is.
std::optional<bool> control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation) {
  // Key buttons carry a connection id, not the session prefix, so they are matched by both ends:
  // "remote.connection:" at the start and ":trust-key" or ":forget-key" at the end.
  const bool key_button = id.starts_with("remote.connection:") && (id.ends_with(":trust-key") || id.ends_with(":forget-key"));
  if (!id.starts_with("remote.session.") && !key_button) {
    return std::nullopt;
  }
  return shell::invoke_control(app, id, invocation);
}

}  // namespace remote::app::pages::session
