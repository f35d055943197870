/*
 * Connects the toolkit's callbacks to the state, the pages and the running sessions. Painting,
 * events, accessibility and control calls go to the shell with a view or a read-only `Seen` built
 * for that call. Changes of the state are sent as targets through `activate`, which also requests
 * a frame, or `apply`, which does not. The shared document flows in through `synchronise`, and
 * actions flow out to it through the action host.
 */
#include "remote/app/remote_app.hpp"

#include <algorithm>

#include "remote/actions/action_context.hpp"
#include "remote/actions/catalogue.hpp"
#include "remote/actions/encoding.hpp"
#include "remote/app/list_model.hpp"
#include "remote/app/pages/shell/frame.hpp"
#include "remote/app/pages/shell/shell.hpp"
#include "remote/app/pages/view.hpp"
#include "remote/doc/connection_document.hpp"

namespace remote::app {

// Members are initialised in the order the class declares them, so `services` is still whole while
// the frame, the relay and the action host take the clock, the decoders and the log from it.
// `services_` has to stay declared after those three, or they would read from a moved-out object.
RemoteApp::RemoteApp(std::vector<doc::ConnectionProfile> initial_connections,
                     std::vector<DiscoveredDevice> devices, AppServices services)
    : frame_(std::make_unique<pages::shell::Frame>(services.now())),
      relay_(services.decoders),
      action_host_([log = services.log](const varn_ui::action_host::LogRecord& record) {
        log(LogLine{LogLevel::Warning, "actions", record.message + ": " + record.error});
      }),
      services_(std::move(services)),
      scratch_document_(varn_doc::Document::with_random_actor()) {
  state_.connections = std::move(initial_connections);
  state_.devices = std::move(devices);
  // Reads the list from the state, since the parameter has been moved from by now.
  state_.selected_connection = first_visible(state_.connections, state_.search_text);
}

// Dropping the transports stops them; their threads end by themselves.
RemoteApp::~RemoteApp() = default;

std::vector<std::string> RemoteApp::operation_types() const {
  return {std::string(actions::kOperationTypeName)};
}

// The summary is given when a session is shown and its profile is still in the list; otherwise the
// resources come from the document alone. `ssh_connected` needs a running transport that is an SSH
// session and reports Connected, so a connected device session gives false.
std::vector<varn_actions::resource::Resource> RemoteApp::action_resources(const varn_doc::Document& document) {
  std::optional<actions::SessionSummary> summary;
  if (const auto shown = state_.sessions.active_connection()) {
    if (const doc::ConnectionProfile* profile = find(*shown)) {
      const LiveSession* session = active_session();
      const auto status = session_status();
      const bool ssh_connected = session != nullptr && std::holds_alternative<ssh::SshSession>(*session) && status &&
                                 status->state == session::SessionStatus::State::Connected;
      summary = actions::SessionSummary{profile->id, profile->name, ssh_connected, host_key_problem_of(session)};
    }
  }
  return actions::action_resources(document, summary);
}

void RemoteApp::on_document_changed(varn_doc::Document& document) {
  // A pointer is kept, not a copy, so the document must outlive its use here. From now on
  // `activate` without a document works on this one instead of the scratch document.
  document_ = &document;
  synchronise(document);
}

void RemoteApp::synchronise(varn_doc::Document& document) {
  auto loaded = doc::load_connections(document);
  // The same list back changes nothing and needs no frame.
  if (state_.document_adopted && loaded == state_.connections) {
    return;
  }
  activate(target::DocumentLoaded{std::move(loaded)}, document);
}

bool RemoteApp::is_animating() const {
  // Any one of these keeps frames coming: a moving rail, a tooltip still waiting to appear, a
  // session that has to be watched, or a terminal resize that is held back. An SSH session with a
  // waker is watched while it connects and no longer once it is connected.
  return (frame_->animations_enabled && state_.navigation.is_moving()) || frame_->tooltip.is_pending() ||
         (is_connecting_or_connected(session_status()) && !woken_by_session()) ||
         frame_->session_page.terminal.resize.waiting();
}

bool RemoteApp::woken_by_session() const {
  // A connected shell started with the window's waker wakes the loop for its output and status
  // itself, so the window need not repaint at the frame rate to see them.
  const LiveSession* session = active_session();
  const auto status = session_status();
  // An empty `waker_` tests false, so without an attached window the session is watched by
  // repainting.
  return waker_ && session != nullptr && std::holds_alternative<ssh::SshSession>(*session) && status &&
         status->state == session::SessionStatus::State::Connected;
}

void RemoteApp::set_animations_enabled(bool enabled) {
  frame_->animations_enabled = enabled;
  if (!enabled) {
    // Runs a clock step of zero length at once instead of waiting for the next tick. `apply` asks
    // for no frame, hence the explicit request after it.
    apply(target::ClockAdvanced{0.0, false}, document());
    request_redraw();
  }
}

void RemoteApp::layout(varn_ui::scene::Rect content, const varn_ui::app::WindowMetrics& /*metrics*/) {
  // `apply` rather than `activate`: laying out belongs to a frame already under way, and
  // `activate` would request another one each time.
  apply(target::WindowLaidOut{content}, document());
}

// The view holds references into this object, so it must not outlive the app.
pages::View RemoteApp::view() { return pages::View{state_, *frame_, live_, relay_, *this}; }

pages::Seen RemoteApp::seen() const { return pages::Seen{state_, *frame_, live_}; }

void RemoteApp::paint(varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
                      const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme) {
  pages::shell::paint(view(), scene, text, colors, theme);
}

bool RemoteApp::event(const varn_ui::input::Event& event, varn_ui::app::EventContext& context) {
  return pages::shell::event(view(), event, context);
}

varn_ui::a11y::AccessNode RemoteApp::accessibility_tree() const {
  return pages::shell::accessibility_tree(seen());
}

bool RemoteApp::control(std::string_view id, const varn_ui::widget::Invocation& invocation) {
  return pages::shell::control(view(), id, invocation);
}

void RemoteApp::dispatch_action(const actions::RemoteAction& action, varn_doc::Document& document) {
  // The action works on the document and leaves `state_` alone.
  action_host_.set_registry(action_registry());
  // A failure is logged by the host; the next synchronisation restores the list from the document.
  (void)action_host_.dispatch(document, std::string(actions::kActionTypeName), action,
                              actions::action_context(action));
}

std::vector<varn_ui::fabric::DeviceRequest> RemoteApp::DevicePort::take_requests() {
  return app_.relay_.take_requests();
}

void RemoteApp::DevicePort::deliver(const varn_ui::fabric::DeviceSessionEvent& event) {
  LiveSession* session = app_.live_.active(app_.state_);
  // Events go to the active session. Without one, or when it is not a device session, the event is
  // dropped; one the session does not take causes neither a read nor a frame.
  if (session == nullptr) {
    return;
  }
  if (auto* device = std::get_if<device::DeviceSession>(session); device && device->handle_event(event)) {
    // The event may be the one that connects the session: the state learns of it now.
    app_.read_sessions();
    app_.request_redraw();
  }
}

}  // namespace remote::app
