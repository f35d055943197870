#pragma once
// RemoteApp: the root of the application. It owns the saved connections as the window shows
// them, the window state, the one session slot and the background operation an outside caller
// is following, and answers every callback of the toolkit on the UI thread without blocking.
//
// Where things live:
//   activate.cpp                 the one routine every input path ends in
//   control_ids.*                the semantic control ids, made and read; pages/shell/controls.cpp
//                                says which are honoured when
//   confirmation_requests.cpp    connect, delete, trust and forget open their confirmations
//   session_control.cpp          start_session, end_session
//   session_pump.cpp             each tick's reads of the live session
//   host_keys/                   trusting and forgetting a host key, for the dialog and callers
//   synchronise.cpp              the in-memory list following the shared document
//   operation_runner.cpp         run / start / poll of RemoteOperation
//   scenarios.cpp                the review scenarios
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/uuid.hpp"
#include "platform/doc/document.hpp"
#include "platform/ui/action_host/action_host.hpp"
#include "platform/ui/app/app.hpp"
#include "platform/ui/widget/text_input.hpp"
#include "platform/ui/widget/tooltip.hpp"
#include "remote/actions/remote_action.hpp"
#include "remote/actions/remote_operation.hpp"
#include "remote/app/app_log.hpp"
#include "remote/app/discovered_device.hpp"
#include "remote/app/form_state.hpp"
#include "remote/app/hit_region.hpp"
#include "remote/app/live_session.hpp"
#include "remote/app/navigation_state.hpp"
#include "remote/app/page.hpp"
#include "remote/app/pages/confirm/confirm_state.hpp"
#include "remote/app/pages/form/form_view_state.hpp"
#include "remote/app/pages/list/list_state.hpp"
#include "remote/app/pages/session/session_page_state.hpp"
#include "remote/app/pages/shell/shell_state.hpp"
#include "remote/app/pending_confirmation.hpp"
#include "remote/app/running_operation.hpp"
#include "remote/app/session_view_state.hpp"
#include "remote/app/ui_target.hpp"
#include "remote/device/device_relay.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {

using Clock = std::chrono::steady_clock;

// What a RemoteApp is built with besides its lists; tests replace the clock, the log and the
// device decoder.
struct AppServices {
  std::function<Clock::time_point()> now = Clock::now;
  AppLog log = log_to_stderr;
  device::DecoderLaunch decoders = {};
};

class RemoteApp final : public varn_ui::app::App {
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
  varn_ui::fabric::DeviceSessionPort* device_session_port() override { return &device_port_; }
  // Advances the frame clock (rail, tooltip) and reads the live session; the launcher calls it
  // before layout and paint, which only show the state.
  void tick(Clock::time_point now) override;
  // A session's status changes on its own thread, which never wakes the window: a frame is also
  // due whenever the status differs from the one the last tick read (a Connecting card must
  // give way to the Failed card and its buttons even when nothing else happens).
  bool needs_redraw() const override { return needs_redraw_ || session_status() != seen_session_status_; }
  void clear_redraw() override { needs_redraw_ = false; }
  bool is_animating() const override;
  void set_animations_enabled(bool enabled) override;
  bool wants_quit() const override { return quit_requested; }
  void layout(varn_ui::scene::Rect content, const varn_ui::app::WindowMetrics& metrics) override;
  void paint(varn_ui::scene::Scene& scene, const varn_ui::text_render::TextRenderer& text,
             const varn_ui::tokens::colors::Colors& colors, const varn_ui::app::Theme& theme) override;
  bool event(const varn_ui::input::Event& event, varn_ui::app::EventContext& context) override;
  varn_ui::a11y::AccessNode accessibility_tree() const override;
  nlohmann::json control_status() const override;
  bool control(std::string_view id, const varn_ui::widget::Invocation& invocation) override;
  // Every id of the control table is handled as the table says, painted or not.
  bool resolves_control_ids() const override { return true; }

  // ---- the update entry ----
  // Sets needs_redraw, then acts. Actions that change saved connections go to `document`.
  void activate(const UiTarget& target, varn_doc::Document& document);
  // Against the document the toolkit handed over last, or a scratch one before that.
  void activate(const UiTarget& target) { activate(target, document()); }
  void request_redraw() { needs_redraw_ = true; }

  // ---- synchronisation with the shared document ----
  void synchronise(varn_doc::Document& document);

  // ---- sessions ----
  void start_session(const varn_base::Uuid& id);
  void end_session();
  void request_connect(const varn_base::Uuid& id);
  std::optional<session::SessionStatus> session_status() const { return status_of(session); }
  // Reads new output and pictures of the live session; part of every tick.
  void pump_session();

  // ---- window helpers shared by the pages ----
  // Advances the animation clock to `now`: the rail moves, the tooltip host ticks.
  void advance_frame_clock(Clock::time_point now);
  void focus(std::size_t field);
  void blur();
  void open_confirmation(const PendingConfirmation& confirmation);
  void request_delete(const varn_base::Uuid& id);
  void dispatch_action(const actions::RemoteAction& action, varn_doc::Document& document);
  const doc::ConnectionProfile* find(const varn_base::Uuid& id) const;
  doc::ConnectionProfile* find(const varn_base::Uuid& id);
  void repair_selection();
  varn_doc::Document& document() { return document_ != nullptr ? *document_ : scratch_document_; }
  void log(LogLevel level, std::string_view module, std::string text) const {
    services_.log(LogLine{level, std::string(module), std::move(text)});
  }

  // ---- state (each field's owner is named in its header) ----
  std::array<varn_ui::widget::text_input::TextInput, kFieldCount> text_inputs;
  std::vector<doc::ConnectionProfile> connections;
  std::vector<DiscoveredDevice> discovered_devices;
  std::string search_text;
  FormState form;
  std::optional<RunningOperation> running_operation;
  std::optional<LiveSession> session;
  std::optional<varn_base::Uuid> session_connection;
  std::uint64_t session_generation = 0;
  // The relay holds the outgoing device events and the next relay serial.
  device::DeviceRelay relay;
  varn_ui::action_host::ActionHost action_host;
  std::optional<std::string> notice;
  std::optional<PendingConfirmation> pending_confirmation;
  std::optional<varn_base::Uuid> selected_connection;
  Page page = page::List{};
  bool document_adopted = false;
  NavigationState navigation;
  SessionViewState session_view;
  std::optional<std::size_t> focused_field;
  std::vector<HitRegion> hit_regions;
  varn_ui::scene::Point pointer{-1.0, -1.0};
  varn_ui::widget::tooltip::TooltipHost tooltip{std::chrono::milliseconds(500)};
  Clock::time_point last_frame;
  bool animations_enabled = true;
  bool quit_requested = false;
  // Each page's own state, owned by its folder under pages/.
  pages::shell::ShellState shell;
  pages::list::ListState list;
  pages::form::FormViewState form_view;
  pages::session::SessionPageState session_page;
  pages::confirm::ConfirmState confirm_view;

 private:
  class DevicePort final : public varn_ui::fabric::DeviceSessionPort {
   public:
    explicit DevicePort(RemoteApp& app) : app_(app) {}
    std::vector<varn_ui::fabric::DeviceRequest> take_requests() override;
    void deliver(const varn_ui::fabric::DeviceSessionEvent& event) override;

   private:
    RemoteApp& app_;
  };

  // Disconnect, TrustSshHostKey and ForgetSshHostKey: the same whether run or started.
  std::expected<void, std::string> perform_session_operation(const actions::RemoteOperation& operation);

  AppServices services_;
  bool needs_redraw_ = true;
  std::optional<session::SessionStatus> seen_session_status_;  // as the last tick read it
  varn_doc::Document* document_ = nullptr;
  varn_doc::Document scratch_document_;
  DevicePort device_port_{*this};
};

}  // namespace remote::app
