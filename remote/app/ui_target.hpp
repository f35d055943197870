#pragma once
// Everything that changes the application state. The first group is what a user can activate:
// hit regions, keys, semantic controls, the control socket and the operation runner's view
// operations all end in one `activate(UiTarget)`. The second group is what the window and the
// effects runner report: typing, layout, the clock, the document, the sessions' transports and
// the host-key store. `update` (update/update.hpp) is the one place that acts on either.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/base/uuid.hpp"
#include "platform/ui/scene/geometry.hpp"
#include "remote/app/app_state.hpp"
#include "remote/app/host_keys/host_key_change.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {

namespace target {

using varn_base::Uuid;

struct ShowList {
  friend bool operator==(const ShowList&, const ShowList&) = default;
};
struct NewConnection {
  friend bool operator==(const NewConnection&, const NewConnection&) = default;
};
struct Edit {
  Uuid id;
  friend bool operator==(const Edit&, const Edit&) = default;
};
// Opens a session without confirmation (preview states, the runner's Connect).
struct StartSession {
  Uuid id;
  friend bool operator==(const StartSession&, const StartSession&) = default;
};
// The connect flow with its confirmation.
struct Connect {
  Uuid id;
  friend bool operator==(const Connect&, const Connect&) = default;
};
struct Select {
  Uuid id;
  friend bool operator==(const Select&, const Select&) = default;
};
struct ToggleFavorite {
  Uuid id;
  friend bool operator==(const ToggleFavorite&, const ToggleFavorite&) = default;
};
struct Delete {
  Uuid id;
  friend bool operator==(const Delete&, const Delete&) = default;
};
struct TrustHostKey {
  Uuid id;
  friend bool operator==(const TrustHostKey&, const TrustHostKey&) = default;
};
struct ForgetHostKey {
  Uuid id;
  friend bool operator==(const ForgetHostKey&, const ForgetHostKey&) = default;
};
struct Confirm {
  friend bool operator==(const Confirm&, const Confirm&) = default;
};
struct CancelConfirmation {
  friend bool operator==(const CancelConfirmation&, const CancelConfirmation&) = default;
};
// Field numbers: 0 search, 1 name, 2 host, 3 port, 4 user, 5 group.
struct Focus {
  std::size_t field = 0;
  friend bool operator==(const Focus&, const Focus&) = default;
};
struct SetKind {
  doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
  friend bool operator==(const SetKind&, const SetKind&) = default;
};
struct SetAuth {
  doc::AuthMethod method = doc::AuthMethod::Password;
  friend bool operator==(const SetAuth&, const SetAuth&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
struct CancelForm {
  friend bool operator==(const CancelForm&, const CancelForm&) = default;
};
struct ToggleScale {
  friend bool operator==(const ToggleScale&, const ToggleScale&) = default;
};
struct ToggleFullscreen {
  friend bool operator==(const ToggleFullscreen&, const ToggleFullscreen&) = default;
};
struct Disconnect {
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};
struct PickDevice {
  std::size_t index = 0;
  friend bool operator==(const PickDevice&, const PickDevice&) = default;
};
struct ToggleNavigation {
  friend bool operator==(const ToggleNavigation&, const ToggleNavigation&) = default;
};
// The notice's close button (or Escape when nothing else takes it).
struct DismissNotice {
  friend bool operator==(const DismissNotice&, const DismissNotice&) = default;
};
// Keyboard focus on one of a row's buttons; the row becomes the selection.
struct FocusRowControl {
  Uuid id;
  RowControl control = RowControl::Favorite;
  friend bool operator==(const FocusRowControl&, const FocusRowControl&) = default;
};

// The login question's card: a field takes typing, the answers go to the server, or the
// attempt ends.
struct FocusPromptField {
  std::size_t field = 0;
  friend bool operator==(const FocusPromptField&, const FocusPromptField&) = default;
};
struct SubmitPrompt {
  friend bool operator==(const SubmitPrompt&, const SubmitPrompt&) = default;
};
struct CancelPrompt {
  friend bool operator==(const CancelPrompt&, const CancelPrompt&) = default;
};

// ---- reported by the window and the effects runner ----

// The user typed into a text field (0 search .. 5 group); the text as the input holds it now.
struct EditField {
  std::size_t field = 0;
  std::string text;
  friend bool operator==(const EditField&, const EditField&) = default;
};
// The search text set as a whole from outside: the first visible row becomes the selection.
struct SetSearch {
  std::string text;
  friend bool operator==(const SetSearch&, const SetSearch&) = default;
};
// An outside request the window refused, with why.
struct ShowNotice {
  std::string text;
  friend bool operator==(const ShowNotice&, const ShowNotice&) = default;
};
// A press outside every control, or Escape in a field: no field takes typing any more.
struct Blur {
  friend bool operator==(const Blur&, const Blur&) = default;
};
// Escape in the search field empties it.
struct ClearSearch {
  friend bool operator==(const ClearSearch&, const ClearSearch&) = default;
};
struct CloseNavigation {
  friend bool operator==(const CloseNavigation&, const CloseNavigation&) = default;
};
struct Quit {
  friend bool operator==(const Quit&, const Quit&) = default;
};
// Asks the next layout to show the rail open or closed (the review scenarios).
struct PresetNavigation {
  bool open = true;
  friend bool operator==(const PresetNavigation&, const PresetNavigation&) = default;
};
// The window's content rectangle, at each layout.
struct WindowLaidOut {
  varn_ui::scene::Rect content;
  friend bool operator==(const WindowLaidOut&, const WindowLaidOut&) = default;
};
// The frame clock moved on by `seconds`; without animation the rail jumps to where it goes.
struct ClockAdvanced {
  double seconds = 0.0;
  bool animate = true;
  friend bool operator==(const ClockAdvanced&, const ClockAdvanced&) = default;
};
// The terminal's text one step larger (+1) or smaller (-1), or back to its usual size (0).
struct ZoomTerminal {
  int step = 0;
  friend bool operator==(const ZoomTerminal&, const ZoomTerminal&) = default;
};
// The terminal's area holds a grid of this size now (and has for long enough to tell the remote).
struct TerminalResized {
  ssh::PtySize size;
  friend bool operator==(const TerminalResized&, const TerminalResized&) = default;
};
// The saved connections as the shared document holds them now.
struct DocumentLoaded {
  std::vector<doc::ConnectionProfile> connections;
  friend bool operator==(const DocumentLoaded&, const DocumentLoaded&) = default;
};
// What a tick read from a session's transport.
struct SessionRead {
  SessionKey key;
  std::optional<session::SessionStatus> status;
  std::optional<ssh::HostKeyProblem> host_key;
  std::chrono::system_clock::time_point at{};  // when the tick read it
  std::optional<ssh::LoginPrompt> prompt{};
  friend bool operator==(const SessionRead&, const SessionRead&) = default;
};
// The host-key store carried out (or refused) a trust or forget the dialog confirmed.
struct HostKeyChanged {
  HostKeyChange change = HostKeyChange::Trust;
  Uuid connection;
  std::optional<HostKeyFailure> failure;
  friend bool operator==(const HostKeyChanged&, const HostKeyChanged&) = default;
};

}  // namespace target

using UiTarget =
    std::variant<target::ShowList, target::NewConnection, target::Edit, target::StartSession, target::Connect,
                 target::Select, target::ToggleFavorite, target::Delete, target::TrustHostKey,
                 target::ForgetHostKey, target::Confirm, target::CancelConfirmation, target::Focus,
                 target::SetKind, target::SetAuth, target::Save, target::CancelForm, target::ToggleScale,
                 target::ToggleFullscreen, target::Disconnect, target::PickDevice, target::ToggleNavigation, target::FocusRowControl, target::DismissNotice,
                 target::FocusPromptField, target::SubmitPrompt, target::CancelPrompt,
                 target::EditField, target::SetSearch, target::ShowNotice, target::Blur, target::ClearSearch, target::CloseNavigation,
                 target::Quit, target::PresetNavigation, target::WindowLaidOut, target::ClockAdvanced, target::TerminalResized, target::ZoomTerminal,
                 target::DocumentLoaded, target::SessionRead, target::HostKeyChanged>;

}  // namespace remote::app
