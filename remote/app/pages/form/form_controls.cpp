// The form's semantic control ids. Each resolves to a UI target and goes through activate, like
// a press on the painted control.
#include <algorithm>
#include <charconv>
#include <variant>

#include "remote/app/pages/form/form_page.hpp"
#include "remote/app/remote_app.hpp"

namespace remote::app::pages::form {
namespace {

constexpr std::string_view kKindPrefix = "remote.kind:";
constexpr std::string_view kAuthPrefix = "remote.auth:";
constexpr std::string_view kDevicePrefix = "remote.device:";

// Exact labels; anything else is SSH.
doc::ConnectionKind kind_of_label(std::string_view label) {
  for (const doc::ConnectionKind kind : {doc::ConnectionKind::Vnc, doc::ConnectionKind::Rdp, doc::ConnectionKind::Varn}) {
    if (label == doc::kind_short_label(kind)) {
      return kind;
    }
  }
  return doc::ConnectionKind::Ssh;
}

std::optional<std::size_t> parse_index(std::string_view text) {
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return index;
}

// The target an id names, when it names one the form can act on now.
std::optional<UiTarget> target_of(const RemoteApp& app, std::string_view id) {
  if (id == "remote.form.save") {
    return target::Save{};
  }
  if (id == "remote.form.cancel") {
    return target::CancelForm{};
  }
  if (id.starts_with(kKindPrefix)) {
    return target::SetKind{kind_of_label(id.substr(kKindPrefix.size()))};
  }
  if (id.starts_with(kAuthPrefix)) {
    const doc::AuthMethod method =
        doc::auth_from_option_id(id.substr(kAuthPrefix.size())).value_or(doc::AuthMethod::Password);
    const auto allowed = doc::allowed_auth(app.form.kind);
    if (std::ranges::find(allowed, method) == allowed.end()) {
      return std::nullopt;
    }
    return target::SetAuth{method};
  }
  if (id.starts_with(kDevicePrefix)) {
    const auto index = parse_index(id.substr(kDevicePrefix.size()));
    if (!index || *index >= app.discovered_devices.size()) {
      return std::nullopt;
    }
    return target::PickDevice{*index};
  }
  return std::nullopt;
}

bool is_form_id(std::string_view id) {
  return id.starts_with(kKindPrefix) || id.starts_with(kAuthPrefix) || id.starts_with(kDevicePrefix) ||
         id.starts_with("remote.form.");
}

}  // namespace

std::optional<bool> control(RemoteApp& app, std::string_view id, const varn_ui::widget::Invocation& invocation) {
  if (!is_form_id(id)) {
    return std::nullopt;
  }
  // The form's controls only exist while the form is shown, and none of them takes a value.
  if (!std::holds_alternative<page::Form>(app.page) || std::holds_alternative<varn_ui::widget::SetValue>(invocation)) {
    return false;
  }
  const auto target = target_of(app, id);
  if (!target) {
    return false;
  }
  app.activate(*target);
  return true;
}

}  // namespace remote::app::pages::form
