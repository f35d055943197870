#pragma once
// Window state of the shell beyond the navigation rail (which lives in navigation_state.hpp).
namespace remote::app::pages::shell {

struct ShellState {};

}  // namespace remote::app::pages::shell
