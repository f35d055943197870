/*
 * Judges a saved profile in two steps. The connection kind gives a first verdict, fixed for some
 * kinds and taken from the environment grant for others; only a Ready verdict is then put to the
 * target check that form validation also uses. No verdict is stored, so a changed grant shows at
 * the next call. Two lookups turn the verdict into a sentence and a reason code.
 */
#include "remote/doc/readiness.hpp"

#include "platform/base/environment.hpp"
#include "remote/doc/profile_form.hpp"

namespace remote::doc {

bool live_sessions_granted() {
  return varn_base::env::text("REMOTE_LIVE_SESSIONS").has_value();
}

Readiness readiness(const ConnectionProfile& profile) {
  Readiness by_kind = Readiness::Ready;
  switch (profile.kind) {
    case ConnectionKind::Ssh:
    case ConnectionKind::Vnc:
      by_kind = live_sessions_granted() ? Readiness::Ready : Readiness::NeedsCapability;
      break;
    case ConnectionKind::Rdp:
      by_kind = Readiness::BackendUnavailable;
      break;
    case ConnectionKind::Varn:
      by_kind = Readiness::Ready;
      break;
  }
  // A value from check_target is a complaint, so its presence means failure; the text itself is
  // dropped. Because an earlier verdict wins, an SSH profile with unsuitable authentication
  // reports NeedsCapability until the grant is present, and InvalidProfile after that.
  if (by_kind == Readiness::Ready && check_target(profile.kind, profile.host, profile.auth)) {
    return Readiness::InvalidProfile;
  }
  return by_kind;
}

std::string_view readiness_text(Readiness readiness, ConnectionKind kind) {
  switch (readiness) {
    case Readiness::Ready:
      return "This transport is ready to connect.";
    case Readiness::NeedsCapability:
      switch (kind) {
        case ConnectionKind::Ssh:
          return "SSH is installed, but this build has not been granted live network access.";
        case ConnectionKind::Vnc:
          return "VNC is installed, but this build has not been granted live network access.";
        default:
          return "This transport needs a capability before it can connect.";
      }
    case Readiness::BackendUnavailable:
      return "RDP profiles are preserved, but this Varn build has no RDP client backend.";
    case Readiness::InvalidProfile:
      return "This saved connection has incompatible target or authentication settings.";
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return {};
}

std::optional<std::string_view> readiness_reason_code(Readiness readiness) {
  switch (readiness) {
    case Readiness::Ready:
      return std::nullopt;
    case Readiness::NeedsCapability:
      return "live_session_capability_required";
    case Readiness::BackendUnavailable:
      return "transport_backend_unavailable";
    case Readiness::InvalidProfile:
      return "invalid_connection_profile";
  }
  return std::nullopt;
}

}  // namespace remote::doc
