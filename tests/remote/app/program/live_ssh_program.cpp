// The real launch of the program, with one SSH profile (127.0.0.1, REMOTE_TEST_SSH_PORT) whose
// session starts before the window opens: lets a test end the process while a session thread
// is inside libssh.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ui/launch/run.hpp"
#include "remote/app/launch.hpp"

int main() {
  const char* port_text = std::getenv("REMOTE_TEST_SSH_PORT");
  const char* user = std::getenv("REMOTE_TEST_SSH_USER");
  if (port_text == nullptr || user == nullptr) {
    return 2;
  }
  auto spec = remote::app::remote_launch_spec();
  spec.state = [port = static_cast<std::uint16_t>(std::atoi(port_text)),
                user = std::string(user)](const varn_ui::launch::LaunchContext&) -> std::unique_ptr<varn_ui::app::App> {
    remote::doc::ConnectionProfile profile;
    profile.id = varn_base::Uuid::generate_v4();
    profile.name = "sshd";
    profile.host = "127.0.0.1";
    profile.port = port;
    profile.user = user;
    profile.last_used = "Never";
    auto app = std::make_unique<remote::app::RemoteApp>(std::vector{profile},
                                                        std::vector<remote::app::DiscoveredDevice>{});
    app->activate(remote::app::target::StartSession{profile.id});
    return app;
  };
  varn_ui::launch::run_or_exit(std::move(spec));
}
