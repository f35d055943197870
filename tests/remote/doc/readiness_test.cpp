/*
 * Checks how a profile and the REMOTE_LIVE_SESSIONS environment variable together decide whether a
 * connection can start. Each profile in the table is judged twice, with the variable unset and
 * then set, which exposes the order of the decision. RDP is settled by its kind alone, SSH and VNC
 * ask for the grant before their settings are examined, and Varn goes straight to the target
 * check. The last test pins the sentences and reason codes that go with the outcomes.
 */
#include "remote/doc/readiness.hpp"

#include <gtest/gtest.h>

#include "platform/identity/endpoint_id.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::doc {
namespace {

using test_support::ScopedEnv;

const std::string kEndpoint = varn_identity::EndpointId::from_secret_seed({9}).to_string();

// Only the fields these tests vary are set; the default host suits the kinds whose host is not an
// endpoint id.
ConnectionProfile profile(ConnectionKind kind, AuthMethod auth, std::string host = "example.org") {
  ConnectionProfile p;
  p.kind = kind;
  p.auth = auth;
  p.host = std::move(host);
  return p;
}

TEST(LiveSessions, GrantedWhenSetToAnyValidTextIncludingEmpty) {
  // Being set is what counts, not the value, so even "0" and the empty text grant access. The byte
  // FF can never occur in UTF-8, and such a value is treated as if the variable were unset.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false}, {"", true}, {"0", true}, {"yes", true}, {std::string("\xFF"), false}};
  for (const auto& [value, granted] : cases) {
    ScopedEnv env("REMOTE_LIVE_SESSIONS", value);
    EXPECT_EQ(live_sessions_granted(), granted) << value.value_or("(unset)");
  }
}

TEST(Readiness, ByKindThenTargetCheckWithAndWithoutTheGrant) {
  struct Case {
    const char* why;
    ConnectionProfile profile;
    Readiness without_grant;
    Readiness with_grant;
  };
  // An SSH profile with device identity shows the order: without the grant it reports
  // NeedsCapability, and its invalid method surfaces only once the grant is there.
  const Case cases[] = {
      {"SSH password", profile(ConnectionKind::Ssh, AuthMethod::Password), Readiness::NeedsCapability,
       Readiness::Ready},
      {"SSH with device identity is invalid only once granted",
       profile(ConnectionKind::Ssh, AuthMethod::DeviceIdentity), Readiness::NeedsCapability,
       Readiness::InvalidProfile},
      {"VNC", profile(ConnectionKind::Vnc, AuthMethod::Password), Readiness::NeedsCapability,
       Readiness::Ready},
      {"VNC public key", profile(ConnectionKind::Vnc, AuthMethod::PublicKey), Readiness::NeedsCapability,
       Readiness::InvalidProfile},
      {"RDP never connects", profile(ConnectionKind::Rdp, AuthMethod::Password),
       Readiness::BackendUnavailable, Readiness::BackendUnavailable},
      {"RDP stays unavailable even when invalid", profile(ConnectionKind::Rdp, AuthMethod::PublicKey),
       Readiness::BackendUnavailable, Readiness::BackendUnavailable},
      {"Varn needs no grant", profile(ConnectionKind::Varn, AuthMethod::DeviceIdentity, kEndpoint),
       Readiness::Ready, Readiness::Ready},
      {"Varn with a bad endpoint", profile(ConnectionKind::Varn, AuthMethod::DeviceIdentity, "abc"),
       Readiness::InvalidProfile, Readiness::InvalidProfile},
      {"Varn with an empty host is not judged here",
       profile(ConnectionKind::Varn, AuthMethod::DeviceIdentity, ""), Readiness::Ready, Readiness::Ready},
  };
  for (const auto& c : cases) {
    {
      // Unset explicitly, because the environment the tests are started from may already carry the
      // variable.
      ScopedEnv env("REMOTE_LIVE_SESSIONS", std::nullopt);
      EXPECT_EQ(readiness(c.profile), c.without_grant) << c.why;
    }
    {
      ScopedEnv env("REMOTE_LIVE_SESSIONS", "");
      EXPECT_EQ(readiness(c.profile), c.with_grant) << c.why << " (granted)";
    }
  }
}

TEST(Readiness, TextsAndReasonCodes) {
  // The kind matters only for NeedsCapability: Ready reads the same even when RDP is passed.
  EXPECT_EQ(readiness_text(Readiness::Ready, ConnectionKind::Rdp), "This transport is ready to connect.");
  EXPECT_EQ(readiness_text(Readiness::NeedsCapability, ConnectionKind::Ssh),
            "SSH is installed, but this build has not been granted live network access.");
  EXPECT_EQ(readiness_text(Readiness::NeedsCapability, ConnectionKind::Vnc),
            "VNC is installed, but this build has not been granted live network access.");
  // Varn needs no grant, so this pairing does not arise in the table above; the text falls back to
  // a sentence without a kind name.
  EXPECT_EQ(readiness_text(Readiness::NeedsCapability, ConnectionKind::Varn),
            "This transport needs a capability before it can connect.");
  // The sentence speaks of RDP although SSH is passed, since it is chosen by the readiness value
  // alone.
  EXPECT_EQ(readiness_text(Readiness::BackendUnavailable, ConnectionKind::Ssh),
            "RDP profiles are preserved, but this Varn build has no RDP client backend.");
  EXPECT_EQ(readiness_text(Readiness::InvalidProfile, ConnectionKind::Vnc),
            "This saved connection has incompatible target or authentication settings.");
  // Ready has no reason code, so a present code means the connection is held back.
  EXPECT_EQ(readiness_reason_code(Readiness::Ready), std::nullopt);
  EXPECT_EQ(readiness_reason_code(Readiness::NeedsCapability), "live_session_capability_required");
  EXPECT_EQ(readiness_reason_code(Readiness::BackendUnavailable), "transport_backend_unavailable");
  EXPECT_EQ(readiness_reason_code(Readiness::InvalidProfile), "invalid_connection_profile");
}

}  // namespace
}  // namespace remote::doc
