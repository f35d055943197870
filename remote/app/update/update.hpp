#pragma once
// The one writer of AppState. Every input path (pointer, keys, semantic controls, the control
// socket, the operation runner) and every report of the world (layout, clock, document,
// transports, host-key store) arrives as a UiTarget; what must happen outside the state is
// appended to `effects`. It neither blocks nor touches a window, a network or a store.
#include "remote/app/app_state.hpp"
#include "remote/app/ui_target.hpp"
#include "remote/app/update/effects.hpp"

namespace remote::app {

void update(AppState& state, const UiTarget& target, Effects& effects);

}  // namespace remote::app
