/*
 * Holds the per-kind tables behind the form. The field lists are static arrays handed out as
 * spans, so callers may keep them, and next_field walks the same lists to find where Tab goes.
 */
#include "remote/app/pages/form/form_choices.hpp"

#include <algorithm>

#include "remote/app/form_state.hpp"

namespace remote::app::pages::form {
namespace {

constexpr std::array<std::size_t, 5> kShellFields{kNameField, kHostField, kPortField, kUserField, kGroupField};
constexpr std::array<std::size_t, 4> kDesktopFields{kNameField, kHostField, kPortField, kGroupField};
constexpr std::array<std::size_t, 2> kDeviceFields{kNameField, kHostField};

}  // namespace

std::span<const doc::AuthMethod> auth_segments(doc::ConnectionKind kind) {
  if (kind == doc::ConnectionKind::Varn) {
    return {};
  }
  return doc::allowed_auth(kind);
}

std::span<const std::size_t> fields_of(doc::ConnectionKind kind) {
  switch (kind) {
    case doc::ConnectionKind::Vnc:
      return kDesktopFields;
    case doc::ConnectionKind::Varn:
      return kDeviceFields;
    case doc::ConnectionKind::Ssh:
    case doc::ConnectionKind::Rdp:
      break;
  }
  return kShellFields;
}

std::size_t next_field(doc::ConnectionKind kind, std::optional<std::size_t> current) {
  const auto order = fields_of(kind);
  // Both no focus and a field the kind does not show end up at order.end(), which must be tested
  // before std::next. For VNC, port leads to group, and group wraps to name.
  const auto at = current ? std::ranges::find(order, *current) : order.end();
  if (at == order.end() || std::next(at) == order.end()) {
    return order.front();
  }
  return *std::next(at);
}

}  // namespace remote::app::pages::form
