// The dialog node of the accessibility tree and the two semantic ids it exposes. Bounds come
// from the last painted frame, like the hit regions.
#include "remote/app/control_ids.hpp"
#include "remote/app/pages/confirm/confirm_page.hpp"
#include "remote/app/pages/confirm/dialog_texts.hpp"
#include "remote/app/pages/painted_controls.hpp"
#include "remote/app/pages/shell/controls.hpp"
#include "remote/app/pages/view.hpp"

namespace remote::app::pages::confirm {
namespace {

const std::string kCancelId = *control_id(target::CancelConfirmation{});
const std::string kConfirmId = *control_id(target::Confirm{});

}  // namespace

std::optional<varn_ui::a11y::AccessNode> accessibility(Seen app) {
  using varn_ui::a11y::AccessNode;
  using varn_ui::a11y::Role;
  if (!app.state.pending_confirmation) {
    return std::nullopt;
  }
  const DialogTexts texts = current_texts(app);
  // The dialog itself has no key: only its buttons can be addressed.
  AccessNode dialog;
  dialog.role = Role::Dialog;
  dialog.name = texts.title;
  dialog.with_description(texts.description).with_bounds(app.state.navigation.content_rect);
  dialog.with_child(control_node(app.frame, target::CancelConfirmation{}, Role::Button, "Cancel"));
  dialog.with_child(control_node(app.frame, target::Confirm{}, Role::Button, texts.confirm_label));
  return dialog;
}

std::optional<bool> control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation) {
  if (id != kCancelId && id != kConfirmId) {
    return std::nullopt;
  }
  return shell::invoke_control(app, id, invocation);
}

}  // namespace remote::app::pages::confirm
