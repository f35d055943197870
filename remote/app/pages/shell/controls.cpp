#include "remote/app/pages/shell/controls.hpp"

#include <array>
#include <optional>
#include <utility>

#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/pages/list/list_page.hpp"
#include "remote/app/pages/session/session_page.hpp"
#include "remote/app/pages/shell/text_entry.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::shell {
namespace {

using varn_ui::widget::Invocation;

constexpr std::string_view kFieldPrefix = "remote.field:";
constexpr std::string_view kConnectionPrefix = "remote.connection:";

constexpr std::array<std::pair<std::string_view, std::size_t>, kFieldCount> kFieldNames = {{
    {"search", kSearchField},
    {"name", kNameField},
    {"host", kHostField},
    {"port", kPortField},
    {"user", kUserField},
    {"group", kGroupField},
}};

bool is_plain(const Invocation& invocation) { return std::holds_alternative<varn_ui::widget::Activate>(invocation); }

bool dialog_control(RemoteApp& app, std::string_view id, const Invocation& invocation) {
  if (!is_plain(invocation)) {
    return false;
  }
  if (id == "remote.confirmation.confirm") {
    app.activate(target::Confirm{});
    return true;
  }
  if (id == "remote.confirmation.cancel") {
    app.activate(target::CancelConfirmation{});
    return true;
  }
  return false;
}

std::optional<UiTarget> fixed_target(std::string_view id) {
  if (id == "remote.nav.toggle") {
    return target::ToggleNavigation{};
  }
  if (id == "remote.nav.list") {
    return target::ShowList{};
  }
  if (id == "remote.connection.new") {
    return target::NewConnection{};
  }
  return std::nullopt;
}

std::optional<bool> field_control(RemoteApp& app, std::string_view id, const Invocation& invocation) {
  if (!id.starts_with(kFieldPrefix)) {
    return std::nullopt;
  }
  const std::string_view name = id.substr(kFieldPrefix.size());
  for (const auto& [field_name, field] : kFieldNames) {
    if (field_name != name) {
      continue;
    }
    if (const auto* value = std::get_if<varn_ui::widget::SetValue>(&invocation)) {
      set_field_text(app, field, value->text);
    } else {
      app.activate(target::Focus{field});
    }
    return true;
  }
  return false;
}

// "remote.connection:{uuid}:{verb}"; the uuid is the text up to the last ':'.
std::optional<bool> connection_control(RemoteApp& app, std::string_view id, const Invocation& invocation) {
  if (!id.starts_with(kConnectionPrefix)) {
    return std::nullopt;
  }
  const std::string_view rest = id.substr(kConnectionPrefix.size());
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string_view::npos) {
    return false;
  }
  const auto uuid = varn_base::Uuid::parse(rest.substr(0, colon));
  const std::string_view verb = rest.substr(colon + 1);
  if (!uuid) {
    return false;
  }
  // Connect and delete report a vanished connection themselves; the others name nothing then.
  if (verb == "connect") {
    app.activate(target::Connect{*uuid});
    return true;
  }
  if (verb == "delete") {
    app.activate(target::Delete{*uuid});
    return true;
  }
  if (app.find(*uuid) == nullptr) {
    return false;
  }
  if (verb == "select") {
    if (std::holds_alternative<varn_ui::widget::Select>(invocation)) {
      return list::select_visible(app, *uuid);
    }
    app.activate(target::Select{*uuid});
    return true;
  }
  if (verb == "favorite") {
    app.activate(target::ToggleFavorite{*uuid});
    return true;
  }
  if (verb == "edit") {
    app.activate(target::Edit{*uuid});
    return true;
  }
  // Other verbs of a connection (the session card's trust-key and forget-key) belong to the page
  // that paints them.
  return std::nullopt;
}

}  // namespace

bool invoke_control(RemoteApp& app, std::string_view id, const Invocation& invocation) {
  if (app.pending_confirmation) {
    return dialog_control(app, id, invocation);
  }
  if (auto target = fixed_target(id)) {
    app.activate(*target);
    return true;
  }
  if (auto handled = field_control(app, id, invocation)) {
    return *handled;
  }
  if (auto handled = connection_control(app, id, invocation)) {
    return *handled;
  }
  if (auto handled = form::control(app, id, invocation)) {
    return *handled;
  }
  if (auto handled = session::control(app, id, invocation)) {
    return *handled;
  }
  return false;
}

}  // namespace remote::app::pages::shell
