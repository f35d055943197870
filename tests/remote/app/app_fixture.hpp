/*
 * Puts a RemoteApp under a test's control by giving it callbacks that read and write the fixture's
 * own members. A test moves time by assigning to now and reads what the app logged from log. The
 * action types are registered before the registry is attached to the app.
 */
#pragma once
// A RemoteApp for tests: a fixed clock, captured log records, a document of its own and the
// action registry the launcher would attach.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/actions/registry.hpp"
#include "platform/doc/document.hpp"
#include "remote/actions/registration.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/app/remote_app.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app::testing {

inline doc::ConnectionProfile profile(std::string name, doc::ConnectionKind kind, std::string host,
                                      std::uint16_t port, doc::AuthMethod auth = doc::AuthMethod::Password) {
  doc::ConnectionProfile p;
  p.id = varn_base::Uuid::generate_v4();
  p.name = std::move(name);
  p.kind = kind;
  p.host = std::move(host);
  p.port = port;
  p.auth = auth;
  p.last_used = "Never";
  return p;
}

class AppFixture {
 public:
  // The callbacks capture this, so the fixture must stay where it was constructed; after a move
  // they would still point at the old object.
  explicit AppFixture(std::vector<doc::ConnectionProfile> connections = {},
                      std::vector<DiscoveredDevice> devices = {}, device::DecoderLaunch decoders = {})
      : app(std::make_unique<RemoteApp>(std::move(connections), std::move(devices),
                                        AppServices{[this] { return now; },
                                                    [this](const LogLine& line) { log.push_back(line.text); },
                                                    std::move(decoders)})) {
    (void)actions::register_remote_action(registry);
    (void)actions::register_remote_operation(registry);
    app->attach_action_registry(&registry);
  }

  // Starts an hour after the clock's epoch, which leaves room for times before now.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  std::vector<std::string> log;
  varn_actions::registry::Registry registry;
  varn_doc::Document document = varn_doc::Document::with_random_actor();
  // Declared last, so the members its callbacks and registry pointer refer to are constructed
  // before it and destroyed after it.
  std::unique_ptr<RemoteApp> app;
};

}  // namespace remote::app::testing
