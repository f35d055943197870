// The semantic control table: which request read from an id (control_ids.hpp) is honoured in
// which state. An id is handled because this table says so, whether or not the last frame
// painted its control.
#include "remote/app/pages/shell/controls.hpp"

#include <algorithm>

#include "platform/base/overloaded.hpp"
#include "remote/app/control_ids.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/session/prompt/prompt_card.hpp"
#include "remote/app/pages/shell/text_entry.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::widget::Invocation;

bool is_plain(const Invocation& invocation) { return std::holds_alternative<varn_ui::widget::Activate>(invocation); }

bool is_dialog_target(const UiTarget& target) {
  return std::holds_alternative<target::Confirm>(target) || std::holds_alternative<target::CancelConfirmation>(target);
}

bool is_prompt_target(const UiTarget& target) {
  return std::holds_alternative<target::FocusPromptField>(target) ||
         std::holds_alternative<target::SubmitPrompt>(target) || std::holds_alternative<target::CancelPrompt>(target);
}

bool is_form_target(const UiTarget& target) {
  return std::holds_alternative<target::Save>(target) || std::holds_alternative<target::CancelForm>(target) ||
         std::holds_alternative<target::SetKind>(target) || std::holds_alternative<target::SetAuth>(target) ||
         std::holds_alternative<target::PickDevice>(target);
}

// Whether a target read from an id may be activated now. Connect and Delete report a vanished
// connection themselves; the other connection targets name nothing then.
bool honoured(Seen app, const UiTarget& target) {
  if (is_form_target(target) && !std::holds_alternative<page::Form>(app.state.page)) {
    return false;  // the form's controls only exist while the form is shown
  }
  if (is_prompt_target(target) && app.state.asking() == nullptr) {
    return false;  // the card's controls only exist while a question waits
  }
  return std::visit(varn_base::Overloaded{
                        [&](const target::Confirm&) { return false; },
                        [&](const target::CancelConfirmation&) { return false; },
                        [&](const target::SetAuth& auth) {
                          const auto allowed = doc::allowed_auth(app.state.form.kind);
                          return std::ranges::find(allowed, auth.method) != allowed.end();
                        },
                        [&](const target::PickDevice& pick) { return pick.index < app.state.devices.size(); },
                        [&](const target::FocusPromptField& focus) {
                          return focus.field < app.state.asking()->prompt->fields.size();
                        },
                        [&](const target::Select& select) { return app.find(select.id) != nullptr; },
                        [&](const target::ToggleFavorite& toggle) { return app.find(toggle.id) != nullptr; },
                        [&](const target::Edit& edit) { return app.find(edit.id) != nullptr; },
                        [&](const target::DismissNotice&) { return app.state.notice.has_value(); },
                        [](const auto&) { return true; },
                    },
                    target);
}

bool handle(const View& app, const ControlRequest& request, const Invocation& invocation) {
  return std::visit(varn_base::Overloaded{
                        [&](const UiTarget& target) {
                          // The form's choices and buttons take no value.
                          if (((is_form_target(target) || is_prompt_target(target)) &&
                               std::holds_alternative<varn_ui::widget::SetValue>(invocation)) ||
                              !honoured(app, target)) {
                            return false;
                          }
                          app.activate(target);
                          return true;
                        },
                        [&](const SetFieldText& set) { return set_field_text(app, set.field, set.text); },
                        [&](const SelectVisibleRow& select) {
                          return app.find(select.id) != nullptr && list::select_visible(app, select.id);
                        },
                        [&](const SetPromptAnswer& set) { return session::set_prompt_answer(app, set.field, set.text); },
                    },
                    request);
}

}  // namespace

bool invoke_control(const View& app, std::string_view id, const Invocation& invocation) {
  const auto request = request_of(id, invocation);
  if (!request) {
    return false;
  }
  // While a dialog is open only its two buttons answer, and only to a plain activation.
  if (app.state.pending_confirmation) {
    const auto* target = std::get_if<UiTarget>(&*request);
    if (target == nullptr || !is_dialog_target(*target) || !is_plain(invocation)) {
      return false;
    }
    app.activate(*target);
    return true;
  }
  return handle(app, *request, invocation);
}

}  // namespace remote::app::pages::shell
