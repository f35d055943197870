// Starting and ending the one live session. Starting picks the transport by the profile's kind;
// every failure becomes a failed session that the session page shows.
#include <limits>

#include "remote/app/remote_app.hpp"
#include "remote/doc/readiness.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "remote/ssh/ssh_start_request.hpp"

namespace remote::app {
namespace {

constexpr std::uint64_t kLastGeneration = std::numeric_limits<std::uint64_t>::max();

LiveSession start_transport(const doc::ConnectionProfile& profile, device::DeviceRelay& relay) {
  switch (profile.kind) {
    case doc::ConnectionKind::Ssh: {
      auto request = ssh::build_ssh_start_request(profile);
      if (!request) {
        return FailedSession{request.error()};
      }
      auto started = ssh::start_ssh_session(std::move(*request));
      if (!started) {
        return FailedSession{started.error()};
      }
      return std::move(*started);
    }
    case doc::ConnectionKind::Vnc: {
      auto started =
          rfb::VncSession::start(rfb::VncConnectParams::with_password_from_environment(profile.host, profile.port));
      if (!started) {
        return FailedSession{started.error()};
      }
      return std::move(*started);
    }
    case doc::ConnectionKind::Varn: {
      // The stored host exactly as saved: readiness trims, the relay must not.
      auto started = relay.start_session(profile.host);
      if (!started) {
        return FailedSession{started.error()};
      }
      return std::move(*started);
    }
    case doc::ConnectionKind::Rdp:
      break;
  }
  // Readiness stops RDP before a transport is chosen.
  return UnavailableSession{doc::Readiness::BackendUnavailable, profile.kind};
}

// Drops the session, which stops its transport. A device session also tells the fabric, which
// would otherwise keep streaming to a session nobody watches.
void drop_session(std::optional<LiveSession>& session, device::DeviceRelay& relay) {
  if (session && std::holds_alternative<device::DeviceSession>(*session)) {
    relay.end_session(std::get<device::DeviceSession>(std::move(*session)));
  }
  session.reset();
}

}  // namespace

void RemoteApp::start_session(const varn_base::Uuid& id) {
  doc::ConnectionProfile* profile = find(id);
  if (profile == nullptr) {
    return;
  }
  if (session_generation == kLastGeneration) {
    session_connection = id;
    drop_session(session, relay);
    session = FailedSession{"remote session identity exhausted; restart the application"};
    page = page::Session{id};
    request_redraw();
    return;
  }
  ++session_generation;
  session_connection = id;
  session_view.fullscreen = false;
  session_view.reset_picture();
  drop_session(session, relay);

  const doc::Readiness readiness = doc::readiness(*profile);
  if (readiness != doc::Readiness::Ready) {
    session = UnavailableSession{readiness, profile->kind};
  } else {
    session = start_transport(*profile, relay);
    profile->last_used = "just now";
  }
  page = page::Session{id};
  request_redraw();
}

void RemoteApp::end_session() {
  drop_session(session, relay);
  session_view.reset_picture();
  session_connection.reset();
  if (session_generation != kLastGeneration) {
    ++session_generation;
  }
  session_view.fullscreen = false;
  page = page::List{};
  request_redraw();
}

}  // namespace remote::app
