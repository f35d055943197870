#pragma once
// Whether a saved profile may connect in this build, and the texts and reason codes that say
// why not.
#include <optional>
#include <string_view>

#include "remote/doc/connection_profile.hpp"

namespace remote::doc {

enum class Readiness { Ready, NeedsCapability, BackendUnavailable, InvalidProfile };

// True when REMOTE_LIVE_SESSIONS is set to valid text (even empty). Read at every call.
bool live_sessions_granted();

Readiness readiness(const ConnectionProfile& profile);

// The kind matters only for NeedsCapability.
std::string_view readiness_text(Readiness readiness, ConnectionKind kind);

// The reason code of an unavailable action; nothing for Ready.
std::optional<std::string_view> readiness_reason_code(Readiness readiness);

}  // namespace remote::doc
