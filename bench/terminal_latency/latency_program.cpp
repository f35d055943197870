// The real launch with one saved SSH profile (127.0.0.1, REMOTE_BENCH_SSH_PORT, user
// REMOTE_BENCH_SSH_USER, id kBenchProfileId) and nothing started: the bench connects it through
// the control socket, so the session starts after the window is open, as a user's would.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/launch/run.hpp"
#include "remote/app/launch.hpp"
#include "remote/app/remote_app.hpp"

int main() {
  const char* port_text = std::getenv("REMOTE_BENCH_SSH_PORT");
  const char* user = std::getenv("REMOTE_BENCH_SSH_USER");
  const char* id = std::getenv("REMOTE_BENCH_PROFILE_ID");
  if (port_text == nullptr || user == nullptr || id == nullptr || !varn_base::Uuid::parse(id)) {
    return 2;
  }
  auto spec = remote::app::remote_launch_spec();
  spec.state = [port = static_cast<std::uint16_t>(std::atoi(port_text)), user = std::string(user),
                id = *varn_base::Uuid::parse(id)](const varn_ui::launch::LaunchContext&)
      -> std::unique_ptr<varn_ui::app::App> {
    remote::doc::ConnectionProfile profile;
    profile.id = id;
    profile.name = "sshd";
    profile.host = "127.0.0.1";
    profile.port = port;
    profile.user = user;
    profile.last_used = "Never";
    return std::make_unique<remote::app::RemoteApp>(std::vector{profile}, std::vector<remote::app::DiscoveredDevice>{});
  };
  varn_ui::launch::run_or_exit(std::move(spec));
}
