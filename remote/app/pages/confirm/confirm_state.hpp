#pragma once
// What the confirmation dialog keeps between frames besides the pending confirmation: the
// geometry of the last painted dialog, so the accessibility node reports the painted buttons.
#include <optional>

#include "remote/app/pages/confirm/dialog_geometry.hpp"

namespace remote::app::pages::confirm {

struct ConfirmState {
  std::optional<DialogGeometry> painted;  // none when the last frame showed no dialog
};

}  // namespace remote::app::pages::confirm
