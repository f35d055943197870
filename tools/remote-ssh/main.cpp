// remote-ssh HOST PORT USER [--auth password|public-key] [--send TEXT] [--wait-for TEXT]
//            [--timeout SECONDS]
//
// Connects to an SSH server exactly as the application does: the start request comes from the
// environment (REMOTE_SSH_PASSWORD, REMOTE_SSH_KEY, REMOTE_SSH_KEY_PASSPHRASE, USER, HOME), the
// host key must be pinned in the same store (REMOTE_SSH_KNOWN_HOSTS or the state directory),
// and the session is the application's own. Optionally sends TEXT as typed bytes (use $'...\n'
// for a newline), then waits until TEXT appears on the 80 x 24 screen, the session ends, or
// the timeout passes. Prints the status, the host-key problem if any, and the screen rows.
// Exits 0 only when the session reached Connected.
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "remote/doc/connection_profile.hpp"
#include "remote/ssh/ssh_session.hpp"
#include "remote/ssh/ssh_start_request.hpp"

namespace {

using remote::session::SessionStatus;

struct Arguments {
  remote::doc::ConnectionProfile profile;
  std::optional<std::string> send;
  std::optional<std::string> wait_for;
  std::chrono::seconds timeout{10};
};

constexpr const char* kUsage =
    "usage: remote-ssh HOST PORT USER [--auth password|public-key] [--send TEXT] [--wait-for TEXT] "
    "[--timeout SECONDS]\n";

template <class Number>
std::optional<Number> parse_number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<Arguments> parse(int argc, char** argv) {
  if (argc < 4) {
    return std::nullopt;
  }
  Arguments arguments;
  arguments.profile.kind = remote::doc::ConnectionKind::Ssh;
  arguments.profile.host = argv[1];
  const auto port = parse_number<std::uint16_t>(argv[2]);
  if (!port) {
    return std::nullopt;
  }
  arguments.profile.port = *port;
  arguments.profile.user = argv[3];
  for (int i = 4; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) {
      return std::nullopt;
    }
    const std::string value = argv[i + 1];
    if (option == "--auth" && (value == "password" || value == "public-key")) {
      arguments.profile.auth =
          value == "password" ? remote::doc::AuthMethod::Password : remote::doc::AuthMethod::PublicKey;
    } else if (option == "--send") {
      arguments.send = value;
    } else if (option == "--wait-for") {
      arguments.wait_for = value;
    } else if (option == "--timeout" && parse_number<unsigned>(value)) {
      arguments.timeout = std::chrono::seconds(*parse_number<unsigned>(value));
    } else {
      return std::nullopt;
    }
  }
  return arguments;
}

// Any thread named "remote-ssh" but the main one, which carries the program's name.
bool session_thread_running() {
  const std::string main_thread = std::to_string(::getpid());
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    if (task.path().filename() == main_thread) {
      continue;
    }
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "remote-ssh") {
      return true;
    }
  }
  return false;
}

bool screen_shows(const remote::vt::TerminalScreen& screen, const std::string& text) {
  for (std::size_t row = 0; row < screen.row_count(); ++row) {
    if (screen.row_text(row).find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

int run(int argc, char** argv) {
  const auto arguments = parse(argc, argv);
  if (!arguments) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  auto request = remote::ssh::build_ssh_start_request(arguments->profile);
  if (!request) {
    std::printf("status: Failed: %s\n", request.error().c_str());
    return 1;
  }
  auto started = remote::ssh::start_ssh_session(std::move(*request));
  if (!started) {
    std::printf("status: Failed: %s\n", started.error().c_str());
    return 1;
  }
  remote::ssh::SshSession& session = *started;

  const auto deadline = std::chrono::steady_clock::now() + arguments->timeout;
  bool reached_connected = false;
  bool sent = false;
  for (;;) {
    session.pump_output();
    const SessionStatus status = session.status();
    reached_connected = reached_connected || status.state == SessionStatus::State::Connected;
    if (status.state == SessionStatus::State::Connected && arguments->send && !sent) {
      if (auto queued = session.send_input(*arguments->send); !queued) {
        std::printf("send: %s\n", queued.error().c_str());
      }
      sent = true;
    }
    const bool waited_enough =
        reached_connected && (!arguments->wait_for || screen_shows(session.terminal(), *arguments->wait_for));
    if (status.is_final() || (waited_enough && (!arguments->send || sent)) ||
        std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  session.pump_output();

  std::printf("status: %s\n", remote::session::describe(session.status()).c_str());
  if (auto problem = session.host_key_problem()) {
    std::printf("host-key problem: %s\n", remote::ssh::describe_host_key_problem(
                                              *problem, arguments->profile.host, arguments->profile.port)
                                              .c_str());
  }
  for (std::size_t row = 0; row < session.terminal().row_count(); ++row) {
    std::printf("%s\n", session.terminal().row_text(row).c_str());
  }
  std::fflush(stdout);
  return reached_connected ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int exit_code = run(argc, argv);
  // The session was dropped on leaving run(): give its thread the moment it needs to say
  // goodbye to the server, and never run static destructors under a thread still using libssh.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (session_thread_running() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fflush(stdout);
  std::_Exit(exit_code);
}
