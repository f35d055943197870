// The state callback, the sample set and the review scenarios as the program builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/identity/endpoint_id.hpp"
#include "remote/app/launch.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/app/scenarios.hpp"
#include "remote/doc/readiness.hpp"
#include "tests/remote/app/app_fixture.hpp"
#include "tests/support/scoped_environment.hpp"

namespace remote::app {
namespace {

using doc::ConnectionKind;
using test_support::ScopedEnv;

// The tests set or clear this variable themselves wherever readiness matters, so the result does
// not depend on the environment they run in.
constexpr const char* kLive = "REMOTE_LIVE_SESSIONS";

// A VNC profile with a new id on each call. Tests that need a list without any SSH, RDP or Varn
// connection use it alone.
doc::ConnectionProfile testing_profile() {
  return testing::profile("office", ConnectionKind::Vnc, "127.0.0.1", 5900);
}

// An empty optional stands for an unset variable, which is a separate case from one set to an
// empty string.
struct SampleChoice {
  std::optional<std::string> value;
  bool sample;
};

// The comparison is exact: " 1", "1 " and "01" are all refused, so nothing is trimmed or parsed as
// a number. The single byte 0xff is not valid UTF-8 and must simply count as no request.
TEST(StateCallback, OnlyExactlyOneChoosesTheSampleStart) {
  const SampleChoice cases[] = {
      {"1", true},       {"true", false}, {" 1", false}, {"01", false}, {"1 ", false},
      {"", false},       {std::nullopt, false},          {"\xff", false},
  };
  for (const SampleChoice& c : cases) {
    // Set before the app is built, because build_for_launch decides on the sample data while it
    // runs.
    ScopedEnv sample(kSampleVariable, c.value);
    const auto app = build_for_launch(std::nullopt);
    SCOPED_TRACE(c.value.value_or("(unset)"));
    EXPECT_EQ(sample_start_requested(), c.sample);
    EXPECT_EQ(app->state().connections.size(), c.sample ? 8u : 0u);
    EXPECT_EQ(app->state().devices.size(), c.sample ? 4u : 0u);
  }
}

// Without the sample data, scenarios that need content must leave the app on its plain list. Only
// the two that concern the layout take effect.
TEST(StateCallback, OrdinaryStartAppliesOnlyTheLayoutScenarios) {
  ScopedEnv sample(kSampleVariable, std::nullopt);
  for (const std::string_view name : kScenarioNames) {
    const auto app = build_for_launch(name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::holds_alternative<page::List>(app->state().page));
    EXPECT_FALSE(app->state().pending_confirmation);
    EXPECT_FALSE(app->active_session());
    // "narrow" expects a pending false, "narrow-open" a pending true, and every other name expects
    // no pending value at all. The middle state matters, because false is a request and not the
    // absence of one.
    const std::optional<bool> expected_pending =
        name == "narrow" ? std::optional(false) : name == "narrow-open" ? std::optional(true) : std::nullopt;
    EXPECT_EQ(app->state().navigation.pending, expected_pending);
  }
}

// Each block builds its own app, so no scenario sees what another left behind. The indexes follow
// the order of sample_connections: 0 is the SSH profile, 1 the first device profile and 3 the RDP
// one.
TEST(StateCallback, SampleScenariosReachTheirState) {
  ScopedEnv sample(kSampleVariable, "1");
  // Cleared on purpose: with the variable set, the SSH profile would be ready and session-ssh
  // would not end up unavailable.
  ScopedEnv live(kLive, std::nullopt);
  {
    const auto app = build_for_launch("form");
    EXPECT_EQ(app->state().page, Page(page::Form{false}));
    EXPECT_EQ(app->state().focused_field, std::optional<std::size_t>(kNameField));
  }
  {
    // Without live sessions an SSH profile cannot connect: the session page says why.
    const auto app = build_for_launch("session-ssh");
    const auto& build_box = app->state().connections[0];
    EXPECT_EQ(app->state().page, Page(page::Session{build_box.id}));
    EXPECT_EQ(app->session_status()->state, session::SessionStatus::State::Unavailable);
    EXPECT_EQ(app->session_status()->message,
              doc::readiness_text(doc::Readiness::NeedsCapability, ConnectionKind::Ssh));
  }
  {
    const auto app = build_for_launch("session-rdp");
    // The connection is active even though RDP cannot connect. The session exists in order to show
    // the reason, which is the same text the catalogue gives.
    EXPECT_EQ(app->state().sessions.active_connection(), app->state().connections[3].id);
    EXPECT_EQ(*app->session_status(),
              session::SessionStatus::unavailable(
                  "RDP profiles are preserved, but this Varn build has no RDP client backend."));
  }
  {
    const auto app = build_for_launch("session-failed");
    EXPECT_EQ(app->state().sessions.active_connection(), app->state().connections[2].id);
    // The scenario puts the failure in place itself, so this text does not depend on a real
    // connection attempt.
    EXPECT_EQ(*app->session_status(), session::SessionStatus::failed("Connection refused"));
  }
  {
    const auto app = build_for_launch("session-varn");
    EXPECT_EQ(app->state().sessions.active_connection(), app->state().connections[1].id);
    // Device profiles are ready without the live-session variable, so this session gets as far as
    // connecting where the SSH one stops.
    EXPECT_EQ(*app->session_status(), session::SessionStatus::connecting());
  }
  {
    // The connect confirmation of the first device profile, ready without live sessions.
    const auto app = build_for_launch("confirm-connect");
    ASSERT_TRUE(app->state().pending_confirmation);
    const auto& connect = std::get<confirmation::Connect>(*app->state().pending_confirmation);
    EXPECT_EQ(connect.connection, app->state().connections[1].id);
    // The signature joins the profile's kind, host and further settings with bars, so a profile
    // edited after the question was asked no longer matches it.
    EXPECT_EQ(connect.signature, "Varn|" + app->state().connections[1].host + "|0||Device identity");
  }
  {
    // The first connection of the list as constructed, not of the visible order.
    const auto app = build_for_launch("confirm-delete");
    ASSERT_TRUE(app->state().pending_confirmation);
    EXPECT_EQ(std::get<confirmation::Delete>(*app->state().pending_confirmation).connection, app->state().connections[0].id);
  }
  {
    const auto app = build_for_launch("confirm-ssh-trust");
    ASSERT_TRUE(app->state().pending_confirmation);
    const auto& trust = std::get<confirmation::TrustHostKey>(*app->state().pending_confirmation);
    EXPECT_EQ(trust.connection, app->state().connections[0].id);
    EXPECT_EQ(trust.observed,
              (ssh::HostKeyIdentity{"ssh-ed25519", "SHA256:DemoFingerprintForVisualReviewOnly"}));
  }
  {
    const auto app = build_for_launch("narrow-open");
    EXPECT_EQ(app->state().navigation.pending, std::optional(true));
  }
}

// Scenario names are compared exactly as well: a capital letter, a trailing space or a newline
// makes a name unknown. An unknown name is ignored without an error.
TEST(StateCallback, UnknownScenarioLeavesTheAppAsBuilt) {
  ScopedEnv sample(kSampleVariable, "1");
  for (const std::string_view name : {"", "Form", "session", "confirm-delete ", "narrow\n"}) {
    const auto app = build_for_launch(name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::holds_alternative<page::List>(app->state().page));
    EXPECT_FALSE(app->state().pending_confirmation);
    EXPECT_FALSE(app->active_session());
    EXPECT_FALSE(app->state().navigation.pending);
    EXPECT_FALSE(app->state().focused_field);
    // A last key of zero shows that no session was started, not even one that was closed again.
    EXPECT_EQ(app->state().sessions.last_key.value, 0u);
  }
}

// Calls apply_content_scenario directly on an app whose only connection is VNC, which the sample
// data would not allow. A scenario that finds no suitable profile must not fall back to a
// different one.
TEST(StateCallback, ScenarioWithoutItsProfileChangesNothing) {
  std::vector<doc::ConnectionProfile> only_vnc{testing_profile()};
  RemoteApp app(only_vnc, {});
  for (const std::string_view name : {"session-ssh", "session-rdp", "session-varn", "confirm-connect",
                                      "confirm-ssh-trust", "session-connecting"}) {
    apply_content_scenario(app, name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(std::holds_alternative<page::List>(app.state().page));
    EXPECT_FALSE(app.state().pending_confirmation);
    EXPECT_FALSE(app.active_session());
  }
  // Any connection will do for confirm-delete, so it takes an empty list to leave it without one.
  RemoteApp empty({}, {});
  apply_content_scenario(empty, "confirm-delete");
  EXPECT_FALSE(empty.state().pending_confirmation);
}

// The initial selection follows the order in which rows are shown, not the order in which the
// connections were passed in.
TEST(Construction, SelectsTheFirstVisibleRowAFavouriteFirst) {
  RemoteApp empty({}, {});
  EXPECT_FALSE(empty.state().selected_connection);
  EXPECT_TRUE(empty.needs_redraw());

  auto alpha = testing_profile();
  alpha.name = "alpha";
  auto zulu = testing_profile();
  zulu.name = "Zulu";
  RemoteApp plain({zulu, alpha}, {});
  // In byte order "Zulu" would come first, since capitals sort before small letters. That alpha is
  // selected shows that case is ignored.
  EXPECT_EQ(plain.state().selected_connection, alpha.id);
  zulu.favorite = true;
  RemoteApp with_favourite({alpha, zulu}, {});
  // The favourite wins although its name sorts last, so the flag counts before the name.
  EXPECT_EQ(with_favourite.state().selected_connection, zulu.id);
}

TEST(SampleSet, FreshIdsSameContentAndRealDeviceIds) {
  const auto first = sample_connections();
  const auto second = sample_connections();
  ASSERT_EQ(first.size(), 8u);
  std::set<varn_base::Uuid> ids;
  for (std::size_t i = 0; i < first.size(); ++i) {
    ids.insert(first[i].id);
    ids.insert(second[i].id);
    EXPECT_EQ(first[i].id.version(), 4);
    auto same = second[i];
    // Copies the id across before comparing, so that equality covers every other field while the
    // ids are left free to differ.
    same.id = first[i].id;
    EXPECT_EQ(same, first[i]);
  }
  // Eight connections from two calls give sixteen ids only if none repeats within a call or
  // between them.
  EXPECT_EQ(ids.size(), 16u);

  const char* names[] = {"Build Box",    "Studio Node",     "Office NAS",      "Win Workstation",
                         "Edge Gateway", "Pi Cluster Head", "Workshop Laptop", "Backup Vault"};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(first[i].name, names[i]);
  }

  const auto devices = sample_devices();
  ASSERT_EQ(devices.size(), 4u);
  std::set<std::string> endpoints;
  for (const auto& device : devices) {
    EXPECT_TRUE(varn_identity::EndpointId::parse(device.endpoint_id)) << device.name;
    endpoints.insert(device.endpoint_id);
  }
  EXPECT_EQ(endpoints.size(), 4u);
  // Two sample connections point at sample devices, so their hosts must be the very endpoint ids
  // those devices report.
  EXPECT_EQ(first[1].host, devices[0].endpoint_id);
  EXPECT_EQ(first[6].host, devices[1].endpoint_id);
  EXPECT_FALSE(devices[3].online);
}

// The samples are created once and their readiness is asked for under both settings, which shows
// that readiness reads the variable on each call and is not stored in the profile.
TEST(SampleSet, ReadinessWithoutLiveSessions) {
  ScopedEnv live(kLive, std::nullopt);
  const auto samples = sample_connections();
  EXPECT_EQ(doc::readiness(samples[1]), doc::Readiness::Ready);
  EXPECT_EQ(doc::readiness(samples[6]), doc::Readiness::Ready);
  EXPECT_EQ(doc::readiness(samples[3]), doc::Readiness::BackendUnavailable);
  EXPECT_EQ(doc::readiness(samples[0]), doc::Readiness::NeedsCapability);
  // Overrides the outer setting for the rest of the test. The two are destroyed in reverse order,
  // so this one is undone first.
  ScopedEnv granted(kLive, "");
  EXPECT_EQ(doc::readiness(samples[3]), doc::Readiness::BackendUnavailable);
  EXPECT_EQ(doc::readiness(samples[0]), doc::Readiness::Ready);
}

}  // namespace
}  // namespace remote::app
