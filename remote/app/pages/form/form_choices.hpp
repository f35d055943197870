#pragma once
// What the form offers for each kind: the kind segments, the authentication segments and the
// text inputs in order. The input list is at once the Tab order, the inputs painted and the
// text fields of the accessibility subtree, so the three cannot disagree.
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "remote/doc/connection_profile.hpp"

namespace remote::app::pages::form {

// RDP has no segment: legacy profiles show none selected.
inline constexpr std::array kOfferedKinds{doc::ConnectionKind::Ssh, doc::ConnectionKind::Vnc,
                                          doc::ConnectionKind::Varn};

// The method segments; none for a Varn device, whose identity is shown as a note.
std::span<const doc::AuthMethod> auth_segments(doc::ConnectionKind kind);

std::span<const std::size_t> fields_of(doc::ConnectionKind kind);

// The field after `current` in the kind's order, wrapping around; the first field when nothing
// (or a field the kind does not show) has focus.
std::size_t next_field(doc::ConnectionKind kind, std::optional<std::size_t> current);

}  // namespace remote::app::pages::form
