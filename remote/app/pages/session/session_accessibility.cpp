// The session page's accessibility subtree: heading, status, the live surface and the toolbar
// toggles while connected, the card's buttons as painted, and Disconnect or "Back to list".
#include <array>

#include "remote/app/control_ids.hpp"
#include "remote/app/pages/session/prompt/prompt_card.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/session/session_shown.hpp"
#include "remote/app/pages/session/terminal/view_lines.hpp"
#include "remote/app/pages/session/terminal_view.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::session {
namespace {

using remote::session::SessionStatus;
using State = SessionStatus::State;
using varn_ui::a11y::AccessNode;
using varn_ui::a11y::Role;

// A missing status reads the same as no connection. Only Unavailable and Failed append the status
// message, so a message "timeout" on a failure gives "Connection failed: timeout".
std::string status_text(const std::optional<SessionStatus>& status) {
  if (!status) {
    return "Not connected";
  }
  switch (status->state) {
    case State::Connecting:
      return "Connecting";
    case State::Connected:
      return "Connected";
    case State::Closed:
      return "Session ended";
    case State::Unavailable:
      return "Not available: " + status->message;
    case State::Failed:
      return "Connection failed: " + status->message;
  }
  // Reached only if the state holds a value outside the cases above.
  return "Not connected";
}

// The card's buttons that get a node of their own when painted; "Back to list" is the page's
// Disconnect node.
constexpr std::array<CardButton, 4> kCardButtonsInTree{CardButton::Retry, CardButton::TrustKey, CardButton::ForgetKey,
                                                       CardButton::EditProfile};

// The connection kind picks the role and label, while the value depends on the type of the active
// session. The caller adds this node only while connected.
AccessNode live_surface_node(Seen app, doc::ConnectionKind kind) {
  const bool terminal = kind == doc::ConnectionKind::Ssh;
  AccessNode surface = AccessNode::keyed(terminal ? Role::Terminal : Role::Canvas, "remote.session.surface",
                                         terminal ? "Interactive SSH terminal" : "Interactive remote desktop");
  surface.with_description("Keyboard and pointer input are sent to the remote machine");
  // Bounds come from the surface recorded in the frame state, the same one pointer_to_remote tests
  // against, so the node and the live input area agree.
  surface.with_bounds(app.frame.session_page.painted.surface);
  // With no active session, or one that is not SSH, the node gets no value. For SSH the text is
  // taken at the current scroll offset, so it follows the user when they scroll back.
  if (const auto* ssh = app.active_session() ? std::get_if<ssh::SshSession>(app.active_session()) : nullptr) {
    surface.with_value(terminal::visible_text(
        terminal::ViewLines(ssh->terminal(), app.frame.session_page.terminal.scroll.offset)));
  }
  return surface;
}

}  // namespace

// Children are added in a fixed order: heading, status, surface and toggles, prompt nodes, card
// buttons, and the leaving button last. The profile may be null, so each use of it is guarded.
AccessNode accessibility(Seen app) {
  const ShownSession shown = shown_session(app);
  AccessNode group = AccessNode::keyed(Role::Group, "remote.session", "Remote session");
  group.with_child(AccessNode::keyed(Role::Heading, "remote.session.heading",
                                     shown.profile != nullptr ? shown.profile->name : "Remote session"));
  group.with_child(AccessNode::keyed(Role::StaticText, "remote.session.status", status_text(shown.status)));
  const bool connected = is_connected(shown.status);
  // Being connected is not enough: the surface node needs the profile for its kind.
  if (connected && shown.profile != nullptr) {
    group.with_child(live_surface_node(app, shown.profile->kind));
    // The scale and fullscreen toggles act on a remote picture, which an SSH terminal does not
    // have.
    if (shown.profile->kind != doc::ConnectionKind::Ssh) {
      AccessNode scale = control_node(app.frame, target::ToggleScale{}, Role::ToggleButton, kScaleName);
      // The checked state has to be set before the node is moved into the group.
      scale.states.checked = app.state.session_display.scale_to_fit;
      group.with_child(std::move(scale));
      group.with_child(control_node(app.frame, target::ToggleFullscreen{}, Role::Button,
                                    fullscreen_name(app.state.session_display.fullscreen)));
    }
  }
  for (AccessNode& node : prompt_card_nodes(app)) {
    group.with_child(std::move(node));
  }
  if (shown.profile != nullptr) {
    // The card's buttons as painted: a key button stands where Retry would.
    for (const CardButton button : kCardButtonsInTree) {
      const UiTarget target = card_target(button, shown.profile->id);
      // Painting decides which buttons exist here: a target without painted bounds gets no node,
      // so the tree needs no copy of the rules that choose a card's buttons.
      if (painted_bounds(app.frame, target)) {
        group.with_child(control_node(app.frame, target, Role::Button, std::string(card_button_name(button))));
      }
    }
  }
  // Added without any condition, so the page can be left even when no profile or status is known.
  // Both labels lead to the same Disconnect target.
  group.with_child(
      control_node(app.frame, target::Disconnect{}, Role::Button, connected ? "Disconnect" : "Back to list"));
  return group;
}

}  // namespace remote::app::pages::session
