#pragma once
// How the error that ended a session thread becomes the status the user sees.
#include "remote/rfb/error.hpp"
#include "remote/session/session_status.hpp"

namespace remote::rfb {

// A Failed status never changes again; the end of the stream after Connected is the server
// going away (Closed); everything else fails with the error's text, except that refused and
// timed-out connects read as the system says them.
session::SessionStatus status_after_error(const session::SessionStatus& current, const Error& error);

}  // namespace remote::rfb
