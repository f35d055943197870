#pragma once
// The semantic control ids: the one place that makes them from a UiTarget and reads them back.
// Every page names its controls with control_id, and every invocation (the window's
// accessibility clients, the control socket) is read with request_of; which requests are
// honoured in which state is the shell's control table (pages/shell/controls.cpp).
//
//   "remote.nav.toggle" "remote.nav.list" "remote.connection.new"       fixed ids, one target each
//   "remote.form.save" "remote.form.cancel" "remote.session.disconnect"
//   "remote.session.scale" "remote.session.fullscreen"
//   "remote.confirmation.confirm" "remote.confirmation.cancel" "remote.action.notice.dismiss"
//   "remote.field:{search|name|host|port|user|group}"                   Focus, or the field's text
//   "remote.connection:{uuid}:{select|favorite|edit|connect|delete|trust-key|forget-key}"
//   "remote.kind:{SSH|VNC|RDP|Varn}"  "remote.auth:{option id}"  "remote.device:{index}"
//   "remote.prompt.answer:{index}" (FocusPromptField, or the answer set) "remote.prompt.submit"
//   "remote.prompt.cancel"
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/base/uuid.hpp"
#include "platform/ui/widget/semantic_action_bindings.hpp"
#include "remote/app/ui_target.hpp"

namespace remote::app {

// A field's text set from outside ("remote.field:…" invoked with a value).
struct SetFieldText {
  std::size_t field = 0;
  std::string text;
  friend bool operator==(const SetFieldText&, const SetFieldText&) = default;
};

// A selection invocation of a row ("remote.connection:{uuid}:select" invoked as Select): the row
// is selected only when it is visible.
struct SelectVisibleRow {
  varn_base::Uuid id;
  friend bool operator==(const SelectVisibleRow&, const SelectVisibleRow&) = default;
};

// An answer of the login question set from outside ("remote.prompt.answer:{n}" with a value).
struct SetPromptAnswer {
  std::size_t field = 0;
  std::string text;
  friend bool operator==(const SetPromptAnswer&, const SetPromptAnswer&) = default;
};

using ControlRequest = std::variant<UiTarget, SetFieldText, SelectVisibleRow, SetPromptAnswer>;

// The id of the control that activates `target`; none for targets that no control names
// (StartSession, the preview-only one).
std::optional<std::string> control_id(const UiTarget& target);

// What an invocation of `id` asks for, read from the id alone; none when the id does not parse.
// Whether the request is honoured now depends on the state and is decided by the shell.
std::optional<ControlRequest> request_of(std::string_view id, const varn_ui::widget::Invocation& invocation);

}  // namespace remote::app
