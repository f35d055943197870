#include "remote/app/pages/form/form_problems.hpp"

#include "platform/base/text.hpp"
#include "remote/doc/profile_form.hpp"

namespace remote::app::pages::form {
namespace {

// Messages of the form as a whole (authentication) wait for a save attempt.
bool touched(const FormState& form, doc::FormField field) {
  switch (field) {
    case doc::FormField::Name:
      return form.name_touched;
    case doc::FormField::Host:
      return form.host_touched;
    case doc::FormField::Port:
      return form.port_touched;
    case doc::FormField::Form:
      break;
  }
  return false;
}

bool blank(std::string_view text) { return varn_base::text::trim(text).empty(); }

}  // namespace

std::vector<std::string> shown_problems(const FormState& form) {
  std::vector<std::string> problems = doc::validate_form(form.values());
  if (!form.submitted) {
    std::erase_if(problems, [&](const std::string& message) { return !touched(form, doc::message_field(message)); });
  }
  return problems;
}

std::optional<std::size_t> field_to_fix(const FormState& form) {
  if (blank(form.name)) {
    return kNameField;
  }
  if (blank(form.host)) {
    return kHostField;
  }
  if (form.kind == doc::ConnectionKind::Varn) {
    if (doc::check_target(form.kind, form.host, doc::AuthMethod::DeviceIdentity)) {
      return kHostField;
    }
    return std::nullopt;  // a device form has no port field to send the user to
  }
  if (blank(form.port)) {
    return kPortField;
  }
  return std::nullopt;
}

}  // namespace remote::app::pages::form
