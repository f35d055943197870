/*
 * Fills in the launch specification with callbacks that build the app, register its actions and
 * open its document, device fabric and control socket. The state callback goes through
 * build_for_launch, where an environment variable decides between empty lists and sample data
 * before the named scenario is applied. Failures while registering actions or reading the device
 * list are logged and the start goes on, while a missing control socket path is handed back as an
 * error text.
 */
#include "remote/app/launch.hpp"

#include "platform/base/environment.hpp"
#include "remote/app/devices/loopback_devices.hpp"
#include "remote/app/sync/synced_document_store.hpp"
#include "remote/control/control_socket_path.hpp"
#include "remote/actions/action_context.hpp"
#include "remote/actions/registration.hpp"
#include "remote/app/sample_set.hpp"
#include "remote/app/scenarios.hpp"

namespace remote::app {

// An unset variable gives no value and so compares unequal, as does any other text, such as "true"
// or "01".
bool sample_start_requested() { return varn_base::env::text(kSampleVariable) == std::optional<std::string>("1"); }

// A missing scenario becomes an empty name, which is still passed to the layout step. `services`
// is moved into one app only, since each branch returns its own.
std::unique_ptr<RemoteApp> build_for_launch(std::optional<std::string_view> scenario, AppServices services) {
  const std::string_view name = scenario.value_or(std::string_view());
  if (!sample_start_requested()) {
    auto app = std::make_unique<RemoteApp>(std::vector<doc::ConnectionProfile>{}, std::vector<DiscoveredDevice>{},
                                           std::move(services));
    apply_layout_scenario(*app, name);
    return app;
  }
  auto app = std::make_unique<RemoteApp>(sample_connections(), sample_devices(), std::move(services));
  apply_layout_scenario(*app, name);
  // Content scenarios are applied only on top of the sample data; an ordinary start given the same
  // name gets the layout step alone.
  apply_content_scenario(*app, name);
  return app;
}

namespace {

// The loopback fabric when REMOTE_LOOPBACK_DEVICES asks for one; an unusable list is reported
// and the program runs without a fabric, as it does when the variable is unset.
std::unique_ptr<varn_ui::fabric::DeviceFabric> open_device_fabric() {
  const auto list = varn_base::env::text(kLoopbackDevicesVariable);
  if (!list) {
    return nullptr;
  }
  auto devices = parse_loopback_devices(*list);
  if (!devices) {
    log_to_stderr({LogLevel::Warning, "devices",
                   std::string(kLoopbackDevicesVariable) + ": " + devices.error() + "; running without devices"});
    return nullptr;
  }
  return std::make_unique<varn_ui::fabric::LoopbackFabric>(std::move(*devices));
}

}  // namespace

varn_ui::launch::LaunchSpec remote_launch_spec() {
  varn_ui::launch::LaunchSpec spec;
  spec.app_id = actions::kApplicationId;
  spec.scenario_names.assign(kScenarioNames.begin(), kScenarioNames.end());
  spec.build = [] {
    return std::make_unique<RemoteApp>(std::vector<doc::ConnectionProfile>{}, std::vector<DiscoveredDevice>{});
  };
  spec.state = [](const varn_ui::launch::LaunchContext& context) -> std::unique_ptr<varn_ui::app::App> {
    return build_for_launch(context.scenario);
  };
  spec.register_actions = [](varn_ui::app::App& app) {
    varn_actions::registry::Registry* registry = app.action_registry_mut();
    // An app without a registry registers nothing. Otherwise both registrations run while the
    // loop's list is built, before either result is looked at, so a failure of the first does not
    // keep the second out.
    if (registry == nullptr) {
      return;
    }
    // The operation type lets the framework check an outside caller's operation kind before the
    // runner sees it.
    for (auto registered : {actions::register_remote_action(*registry), actions::register_remote_operation(*registry)}) {
      if (!registered) {
        // The app's own log is used when there is one; any other App type falls back to stderr, so
        // the failure is still reported.
        if (auto* remote_app = dynamic_cast<RemoteApp*>(&app)) {
          remote_app->log(LogLevel::Error, "actions", registered.error().display());
        } else {
          log_to_stderr({LogLevel::Error, "actions", registered.error().display()});
        }
      }
    }
  };
  spec.window_size = [] { return std::pair{1280, 800}; };
  spec.resizable = [] { return true; };
  spec.persistence = [](std::string_view app_id) { return open_synced_document(app_id); };
  spec.device_fabric = open_device_fabric;
  spec.control_socket = []() -> std::expected<std::filesystem::path, std::string> {
    if (auto path = remote::control::control_socket_path()) {
      return *path;
    }
    return std::unexpected(std::string("no control socket: neither ") + remote::control::control_socket_variable +
                           " nor XDG_RUNTIME_DIR is set");
  };
  spec.open_document = 1;
  spec.start_fullscreen = 0;
  spec.animations = 1;
  spec.accessibility = 1;
  // Reviewing a look must not touch the user's list.
  spec.render_from_store = 0;
  spec.title = "Remote";
  return spec;
}

}  // namespace remote::app
