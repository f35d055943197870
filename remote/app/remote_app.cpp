#include "remote/app/remote_app.hpp"

#include <algorithm>
#include <cmath>

#include "remote/actions/action_context.hpp"
#include "remote/actions/catalogue.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/shell/shell.hpp"

namespace remote::app {
namespace {

using varn_ui::widget::text_input::TextInput;

constexpr double kInputTextSize = 14.0;

std::array<TextInput, kFieldCount> make_text_inputs() {
  return {TextInput("Search machines…  ( / )", kInputTextSize), TextInput("My machine", kInputTextSize),
          TextInput("hostname or IP", kInputTextSize),          TextInput("Port", kInputTextSize),
          TextInput("username", kInputTextSize),                TextInput("group (optional)", kInputTextSize)};
}

}  // namespace

RemoteApp::RemoteApp(std::vector<doc::ConnectionProfile> initial_connections,
                     std::vector<DiscoveredDevice> devices, AppServices services)
    : text_inputs(make_text_inputs()),
      connections(std::move(initial_connections)),
      discovered_devices(std::move(devices)),
      relay(services.decoders),
      action_host([log = services.log](const varn_ui::action_host::LogRecord& record) {
        log(LogLine{LogLevel::Warning, "actions", record.message + ": " + record.error});
      }),
      last_frame(services.now()),
      services_(std::move(services)),
      scratch_document_(varn_doc::Document::with_random_actor()) {
  selected_connection = first_visible(connections, search_text);
}

// Dropping the session stops its transport; its thread ends by itself.
RemoteApp::~RemoteApp() = default;

std::vector<std::string> RemoteApp::operation_types() const {
  return {std::string(actions::kOperationTypeName)};
}

std::vector<varn_actions::resource::Resource> RemoteApp::action_resources(const varn_doc::Document& document) {
  std::optional<actions::SessionSummary> summary;
  if (session_connection) {
    if (const doc::ConnectionProfile* profile = find(*session_connection)) {
      const auto status = session_status();
      const bool ssh_connected = session && std::holds_alternative<ssh::SshSession>(*session) && status &&
                                 status->state == session::SessionStatus::State::Connected;
      summary = actions::SessionSummary{profile->id, profile->name, ssh_connected, host_key_problem_of(session)};
    }
  }
  return actions::action_resources(document, summary);
}

void RemoteApp::on_document_changed(varn_doc::Document& document) {
  document_ = &document;
  synchronise(document);
}

bool RemoteApp::is_animating() const {
  return (animations_enabled && navigation.is_moving()) || tooltip.is_pending() ||
         is_connecting_or_connected(session_status());
}

void RemoteApp::set_animations_enabled(bool enabled) {
  animations_enabled = enabled;
  if (!enabled) {
    navigation.position = navigation.target_position();
    request_redraw();
  }
}

void RemoteApp::tick(Clock::time_point now) {
  advance_frame_clock(now);
  pump_session();
}

void RemoteApp::advance_frame_clock(Clock::time_point now) {
  const double dt = std::min(std::chrono::duration<double>(now - last_frame).count(), 0.1);
  last_frame = now;
  if (!animations_enabled) {
    navigation.position = navigation.target_position();
    return;
  }
  const double target = navigation.target_position();
  navigation.position += (1.0 - std::exp(-14.0 * std::max(dt, 0.0))) * (target - navigation.position);
  if (std::abs(target - navigation.position) < 0.001) {
    navigation.position = target;
  } else {
    request_redraw();
  }
  if (tooltip.tick(now)) {
    request_redraw();
  }
}

void RemoteApp::layout(varn_ui::scene::Rect content, const varn_ui::app::WindowMetrics& metrics) {
  pages::shell::layout(*this, content, metrics);
}

void RemoteApp::paint(varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
                      const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme) {
  pages::shell::paint(*this, scene, text, colors, theme);
}

bool RemoteApp::event(const varn_ui::input::Event& event, varn_ui::app::EventContext& context) {
  return pages::shell::event(*this, event, context);
}

varn_ui::a11y::AccessNode RemoteApp::accessibility_tree() const { return pages::shell::accessibility_tree(*this); }

bool RemoteApp::control(std::string_view id, const varn_ui::widget::Invocation& invocation) {
  return pages::shell::control(*this, id, invocation);
}

const doc::ConnectionProfile* RemoteApp::find(const varn_base::Uuid& id) const {
  return find_connection(connections, id);
}

doc::ConnectionProfile* RemoteApp::find(const varn_base::Uuid& id) {
  const auto found = std::ranges::find(connections, id, &doc::ConnectionProfile::id);
  return found == connections.end() ? nullptr : &*found;
}

void RemoteApp::repair_selection() {
  selected_connection = repaired_selection(connections, search_text, selected_connection);
}

void RemoteApp::focus(std::size_t field) {
  if (field >= kFieldCount) {
    return;
  }
  blur();
  focused_field = field;
  text_inputs[field].focus();
}

void RemoteApp::blur() {
  if (!focused_field) {
    return;
  }
  const std::size_t field = *std::exchange(focused_field, std::nullopt);
  text_inputs[field].blur();
  // A form field that loses focus starts showing its problems.
  if (std::holds_alternative<page::Form>(page)) {
    form.name_touched |= field == kNameField;
    form.host_touched |= field == kHostField;
    form.port_touched |= field == kPortField;
  }
}

void RemoteApp::dispatch_action(const actions::RemoteAction& action, varn_doc::Document& document) {
  action_host.set_registry(action_registry());
  // A failure is logged by the host; the next synchronisation restores the list from the document.
  (void)action_host.dispatch(document, std::string(actions::kActionTypeName), action,
                             actions::action_context(action));
}

std::vector<varn_ui::fabric::DeviceRequest> RemoteApp::DevicePort::take_requests() {
  return app_.relay.take_requests();
}

void RemoteApp::DevicePort::deliver(const varn_ui::fabric::DeviceSessionEvent& event) {
  if (!app_.session) {
    return;
  }
  if (auto* device = std::get_if<device::DeviceSession>(&*app_.session); device && device->handle_event(event)) {
    app_.request_redraw();
  }
}

}  // namespace remote::app
