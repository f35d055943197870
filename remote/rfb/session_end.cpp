/*
 * Picks the final status from the current one and the error, testing the current state first so
 * that an earlier failure keeps its text.
 */
#include "remote/rfb/session_end.hpp"

#include "platform/base/display_text.hpp"

namespace remote::rfb {

using session::SessionStatus;

SessionStatus status_after_error(const SessionStatus& current, const Error& error) {
  if (current.state == SessionStatus::State::Failed) {
    return current;
  }
  // Before Connected, the same end of stream falls to the default case and becomes Failed.
  if (error.kind == ErrorKind::unexpected_end && current.state == SessionStatus::State::Connected) {
    return SessionStatus::closed();
  }
  switch (error.kind) {
    case ErrorKind::connection_refused:
      return SessionStatus::failed("Connection refused");
    case ErrorKind::timed_out:
      return SessionStatus::failed("Connection timed out");
    default:
      // Server texts (refusal reasons) arrive here too: shown only cleaned and cut short.
      return SessionStatus::failed(varn_base::text::for_display(error.message));
  }
}

}  // namespace remote::rfb
