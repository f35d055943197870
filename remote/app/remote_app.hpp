#pragma once
// RemoteApp: the application as the toolkit sees it, and the effects runner. It owns the
// AppState (written only by `update`), the window's frame state, the running transports and the
// background operation an outside caller is following, and answers every callback of the toolkit
// on the UI thread without blocking.
//
// Where things live:
//   app_state.hpp                the model; update/ is its one writer, update/effects.hpp what
//                                it asks the world to do
//   effects_runner.cpp           activate: update, then the effects; each tick's reads of the
//                                running sessions
//   control_ids.*                the semantic control ids, made and read; pages/shell/controls.cpp
//                                says which are honoured when
//   host_keys/                   trusting and forgetting a host key, for the dialog and callers
//   operation_runner.cpp         run / start / poll of RemoteOperation
//   scenarios.cpp                the review scenarios
//   pages/                       one folder per page, the shell around them; pages read the
//                                state and ask for changes through activate
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/action_host/action_host.hpp"
#include "platform/ui/app/app.hpp"
#include "remote/actions/remote_action.hpp"
#include "remote/actions/remote_operation.hpp"
#include "remote/app/app_log.hpp"
#include "remote/app/app_state.hpp"
#include "remote/app/discovered_device.hpp"
#include "remote/app/dispatch.hpp"
#include "remote/app/live_sessions.hpp"
#include "remote/app/running_operation.hpp"
#include "remote/app/ui_target.hpp"
#include "remote/app/update/effects.hpp"
#include "remote/device/device_relay.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {

namespace pages {
struct Seen;
struct View;
namespace shell {
struct Frame;
}
}  // namespace pages

using Clock = std::chrono::steady_clock;

// What a RemoteApp is built with besides its lists; tests replace the clock, the log and the
// device decoder.
struct AppServices {
  std::function<Clock::time_point()> now = Clock::now;
  AppLog log = log_to_stderr;
  device::DecoderLaunch decoders = {};
};

class RemoteApp final : public varn_ui::app::App, private Dispatch {
 public:
  RemoteApp(std::vector<doc::ConnectionProfile> connections, std::vector<DiscoveredDevice> devices,
            AppServices services = {});
  ~RemoteApp() override;
  RemoteApp(const RemoteApp&) = delete;
  RemoteApp& operator=(const RemoteApp&) = delete;

  // ---- toolkit callbacks ----
  std::string type_name() const override { return "remote::app::RemoteApp"; }
  std::string short_name() const override { return "RemoteApp"; }
  std::vector<std::string> operation_types() const override;
  std::vector<varn_actions::resource::Resource> action_resources(const varn_doc::Document& document) override;
  varn_ui::app::RunResult run_operation(varn_ui::app::RequestedKind kind, std::string_view type,
                                        std::string_view payload) override;
  varn_ui::app::StartResult start_operation(const varn_ui::app::Ticket& ticket, varn_ui::app::RequestedKind kind,
                                            std::string_view type, std::string_view payload) override;
  varn_ui::app::PollResult poll_operation(const varn_ui::app::Ticket& ticket, bool cancel) override;
  void on_document_changed(varn_doc::Document& document) override;
  // Sessions started from now on wake the window when they have output or a new status.
  void attach_waker(std::function<void()> wake) override { waker_ = std::move(wake); }
  varn_ui::fabric::DeviceSessionPort* device_session_port() override { return &device_port_; }
  // Advances the frame clock (rail, tooltip) and reads the running sessions; the launcher calls
  // it before layout and paint, which only show the state.
  void tick(Clock::time_point now) override;
  // A session's status changes on its own thread, which never wakes the window: a frame is also
  // due whenever the status differs from the one the last tick read (a Connecting card must
  // give way to the Failed card and its buttons even when nothing else happens).
  bool needs_redraw() const override { return needs_redraw_ || session_status() != state_.sessions.active_status(); }
  void clear_redraw() override { needs_redraw_ = false; }
  bool is_animating() const override;
  void set_animations_enabled(bool enabled) override;
  bool wants_quit() const override { return state_.quit_requested; }
  void layout(varn_ui::scene::Rect content, const varn_ui::app::WindowMetrics& metrics) override;
  void paint(varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
             const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme) override;
  bool event(const varn_ui::input::Event& event, varn_ui::app::EventContext& context) override;
  varn_ui::a11y::AccessNode accessibility_tree() const override;
  nlohmann::json control_status() const override;
  bool control(std::string_view id, const varn_ui::widget::Invocation& invocation) override;
  // Every id of the control table is handled as the table says, painted or not.
  bool resolves_control_ids() const override { return true; }

  // ---- the one way to change the state ----
  // Requests a frame, runs `update` for `target` and carries out the effects it asks for.
  // Changes to saved connections go to `document`.
  void activate(const UiTarget& target, varn_doc::Document& document);
  // Against the document the toolkit handed over last, or a scratch one before that.
  void activate(const UiTarget& target) override { activate(target, document()); }
  void request_redraw() override { needs_redraw_ = true; }
  // The list follows the shared document.
  void synchronise(varn_doc::Document& document);

  // ---- reading ----
  const AppState& state() const { return state_; }
  const pages::shell::Frame& frame() const { return *frame_; }
  pages::shell::Frame& frame() { return *frame_; }
  // What the pages work with (pages/view.hpp): the shell hands these to them each frame.
  pages::View view();
  pages::Seen seen() const;
  // The transport of the session the session page shows, if one runs.
  const LiveSession* active_session() const { return live_.active(state_); }
  // What that transport reports now; the state holds what the last tick read.
  std::optional<session::SessionStatus> session_status() const { return status_of(active_session()); }
  const doc::ConnectionProfile* find(const varn_base::Uuid& id) const { return state_.find(id); }
  varn_doc::Document& document() { return document_ != nullptr ? *document_ : scratch_document_; }
  const device::DeviceRelay& relay() const { return relay_; }
  void log(LogLevel level, std::string_view module, std::string text) const {
    services_.log(LogLine{level, std::string(module), std::move(text)});
  }

  // ---- arranging a state directly: the review scenarios and tests ----
  // The state as a restored window would find it; nothing runs `update` or an effect, and no
  // frame is requested for it.
  AppState& arrange() { return state_; }
  // Shows `session` (a running transport or a record) as the session of `connection`, in place
  // of any other, and reads it once.
  void show_session(const varn_base::Uuid& connection, LiveSession session);
  // Puts `session` under the active session's key, as a transport that changed by itself would
  // be; the state learns of it at the next read.
  void replace_transport(LiveSession session);

  // The background operation an outside caller is following (operation_runner.cpp).
  std::optional<RunningOperation> running_operation;

 private:
  class DevicePort final : public varn_ui::fabric::DeviceSessionPort {
   public:
    explicit DevicePort(RemoteApp& app) : app_(app) {}
    std::vector<varn_ui::fabric::DeviceRequest> take_requests() override;
    void deliver(const varn_ui::fabric::DeviceSessionEvent& event) override;

   private:
    RemoteApp& app_;
  };

  // `update` for `target`, then its effects, without requesting a frame.
  void apply(const UiTarget& target, varn_doc::Document& document);
  void run(const std::vector<Effect>& requested, varn_doc::Document& document);
  void run_effect(const Effect& effect, varn_doc::Document& document);
  // Whether the shown session wakes the window itself, so no frames are needed to watch it.
  bool woken_by_session() const;
  // Reads every running session into the state; true when something changed.
  bool read_sessions();
  // Takes new terminal output and pictures of the active session.
  void pump_active_session();
  void dispatch_action(const actions::RemoteAction& action, varn_doc::Document& document);
  // Disconnect, TrustSshHostKey and ForgetSshHostKey: the same whether run or started.
  std::expected<void, std::string> perform_session_operation(const actions::RemoteOperation& operation);

  AppState state_;
  std::unique_ptr<pages::shell::Frame> frame_;
  LiveSessions live_;
  // The relay holds the outgoing device events and the next relay serial.
  device::DeviceRelay relay_;
  varn_ui::action_host::ActionHost action_host_;
  AppServices services_;
  bool needs_redraw_ = true;
  varn_doc::Document* document_ = nullptr;
  varn_doc::Document scratch_document_;
  DevicePort device_port_{*this};
  std::function<void()> waker_;  // the window's, once it is open
};

}  // namespace remote::app
