/*
 * Builds the socket path purely from the environment: nothing on disk is checked or created, and a
 * non-empty override is used as given, even when relative.
 */
#include "remote/control/control_socket_path.hpp"

#include "platform/base/environment.hpp"

namespace remote::control {

std::optional<std::filesystem::path> control_socket_path() {
  if (const auto chosen = varn_base::env::bytes(control_socket_variable); chosen && !chosen->empty()) {
    return std::filesystem::path(*chosen);
  }
  const auto runtime = varn_base::env::bytes("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty() || runtime->front() != '/') {
    return std::nullopt;
  }
  return std::filesystem::path(*runtime) / "remote" / "control.sock";
}

}  // namespace remote::control
