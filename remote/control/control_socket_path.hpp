#pragma once
// Where the running application's control socket lives: REMOTE_CONTROL_SOCKET when set and not
// empty, else $XDG_RUNTIME_DIR/remote/control.sock (an absolute XDG_RUNTIME_DIR only); nothing
// when neither is there. The application and remote-ctl agree through this one function.
#include <filesystem>
#include <optional>

namespace remote::control {

inline constexpr const char* control_socket_variable = "REMOTE_CONTROL_SOCKET";

std::optional<std::filesystem::path> control_socket_path();

}  // namespace remote::control
