// The form's slice of the semantic control table: the same answer the shell's table gives, for
// the ids that belong to the form.
#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/shell/controls.hpp"

namespace remote::app::pages::form {
namespace {

bool is_form_id(std::string_view id) {
  return id.starts_with("remote.kind:") || id.starts_with("remote.auth:") || id.starts_with("remote.device:") ||
         id.starts_with("remote.form.");
}

}  // namespace

std::optional<bool> control(const View& app, std::string_view id, const varn_ui::widget::Invocation& invocation) {
  if (!is_form_id(id)) {
    return std::nullopt;
  }
  return shell::invoke_control(app, id, invocation);
}

}  // namespace remote::app::pages::form
