// Shell output throughput of an SSH session into the terminal screen, beside the OpenSSH
// client printing the same output to /dev/null: same sshd (tests/support/sshd), same cipher
// (chacha20-poly1305), in one run, alternating runs and reporting each side's median.
//
// remote_mb_s / openssh_mb_s: as the application runs, through the server's pseudo-terminal
// (OpenSSH with -tt). On this kind of machine the server's pty is the bottleneck for both, so
// the same pair is measured again against a server that refuses terminals (PermitTTY no; the
// session ignores the refusal, OpenSSH runs with -T): *_no_pty_mb_s shows the clients' own
// limit. Figures are 10^6 bytes of terminal output per second.
//
//   ssh_throughput [MEBIBYTES] [RUNS]   (defaults 128 and 3: each run prints base64 of that
//                                        many zero bytes, about 1.35 times as many bytes)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "bench/figure.hpp"
#include "remote/ssh/known_hosts.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/ssh_session.hpp"
#include "tests/support/sshd/sshd_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using remote::session::SessionStatus;
using test_support::SshdServer;

constexpr std::string_view kEndMarker = "THROUGHPUT-DONE";

std::string producer(int mebibytes) {
  return "head -c " + std::to_string(mebibytes) + "M /dev/zero | base64";
}

double megabytes_per_second(std::size_t bytes, Clock::duration elapsed) {
  return static_cast<double>(bytes) / 1e6 / std::chrono::duration<double>(elapsed).count();
}

std::optional<double> measure_session(const SshdServer& server, int mebibytes) {
  const auto known_hosts = server.scratch() / "known-hosts.json";
  ssh_key raw = nullptr;
  if (ssh_pki_import_pubkey_file(server.host_public_key().c_str(), &raw) != SSH_OK) {
    return std::nullopt;
  }
  remote::ssh::KeyHandle key(raw);
  auto identity = remote::ssh::host_key_identity(key.get());
  if (!identity || !remote::ssh::trust_host_key(known_hosts, "127.0.0.1", server.port(), *identity)) {
    return std::nullopt;
  }
  auto session = remote::ssh::start_ssh_session(remote::ssh::SshStartRequest{
      .host = "127.0.0.1",
      .user = SshdServer::kUser,
      .known_hosts = known_hosts,
      .credentials = {remote::ssh::SshCredentials::Password{SshdServer::kPassword}},
      .port = server.port(),
      .columns = 80,
      .rows = 24});
  if (!session) {
    std::fprintf(stderr, "session: %s\n", session.error().c_str());
    return std::nullopt;
  }
  while (session->status().state == SessionStatus::State::Connecting) {
    session->pump_output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (session->status().state != SessionStatus::State::Connected) {
    std::fprintf(stderr, "session: %s\n", session->status().message.c_str());
    return std::nullopt;
  }
  // Let the prompt arrive, then count only what the command prints.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session->pump_output();

  // The UI's frame: every chunk goes into an 80 x 24 screen, as pump_output does; our own
  // screen so that the bytes can be counted on the way.
  remote::vt::TerminalScreen screen(80, 24);
  std::size_t bytes = 0;
  std::string tail;
  bool done = false;
  // Timed from the first byte to the last on both sides, so that neither the OpenSSH client's
  // connection set-up nor the start of the command counts.
  std::optional<Clock::time_point> start;
  session->send_input("stty -echo; " + producer(mebibytes) + "; echo THROUGHPUT-DO''NE\n");
  while (!done && !session->status().is_final()) {
    const bool fed = session->drain_output([&](std::string_view chunk) {
      start = start.value_or(Clock::now());
      screen.feed(chunk);
      bytes += chunk.size();
      tail = tail.substr(tail.size() > kEndMarker.size() ? tail.size() - kEndMarker.size() : 0);
      tail.append(chunk.substr(chunk.size() > 64 ? chunk.size() - 64 : 0));
      done = done || tail.find(kEndMarker) != std::string::npos;
    });
    if (!fed) {
      std::this_thread::yield();
    }
  }
  const auto elapsed = Clock::now() - start.value_or(Clock::now());
  return done ? std::optional(megabytes_per_second(bytes, elapsed)) : std::nullopt;
}

std::optional<double> measure_openssh(const SshdServer& server, int mebibytes, bool terminal) {
  const std::string command =
      std::string("ssh -F /dev/null ") + (terminal ? "-tt" : "-T") +
      " -c chacha20-poly1305@openssh.com -o BatchMode=yes -o StrictHostKeyChecking=no "
      "-o UserKnownHostsFile=/dev/null -o LogLevel=ERROR -i " +
      server.client_key(test_support::ClientKey::Ed25519).string() + " -p " + std::to_string(server.port()) +
      " " + SshdServer::kUser + "@127.0.0.1 '" + producer(mebibytes) + "' </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::size_t bytes = 0;
  std::optional<Clock::time_point> start;
  static char buffer[1 << 16];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    start = start.value_or(Clock::now());
    bytes += got;  // what a terminal would receive; then dropped, like /dev/null
  }
  const auto elapsed = Clock::now() - start.value_or(Clock::now());
  const int status = ::pclose(pipe);
  if (status != 0) {
    return std::nullopt;
  }
  return megabytes_per_second(bytes, elapsed);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Alternates the two clients against one server; nothing when a run failed.
std::optional<std::pair<double, double>> compare(const SshdServer& server, int mebibytes, int runs,
                                                 bool terminal) {
  std::vector<double> remote;
  std::vector<double> openssh;
  for (int run = 0; run < runs; ++run) {
    const auto ours = measure_session(server, mebibytes);
    const auto theirs = measure_openssh(server, mebibytes, terminal);
    if (!ours || !theirs) {
      return std::nullopt;
    }
    remote.push_back(*ours);
    openssh.push_back(*theirs);
  }
  return std::pair(median(remote), median(openssh));
}

}  // namespace

int main(int argc, char** argv) {
  const int mebibytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 128;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  auto with_terminal = SshdServer::start();
  auto without_terminal = SshdServer::start({.log_level = "VERBOSE", .extra_config = {"PermitTTY no"}});
  if (!with_terminal || !without_terminal) {
    std::fprintf(stderr, "sshd: %s\n", (with_terminal ? without_terminal : with_terminal).error().c_str());
    return 1;
  }
  const auto pty = compare(**with_terminal, mebibytes, runs, true);
  const auto no_pty = compare(**without_terminal, mebibytes, runs, false);
  if (!pty || !no_pty) {
    std::fprintf(stderr, "a measurement failed\n");
    return 1;
  }
  bench::print_figure("remote_mb_s", pty->first, "MB/s");
  bench::print_figure("openssh_mb_s", pty->second, "MB/s");
  bench::print_figure("remote_vs_openssh", 100.0 * pty->first / pty->second, "%");
  bench::print_figure("remote_no_pty_mb_s", no_pty->first, "MB/s");
  bench::print_figure("openssh_no_pty_mb_s", no_pty->second, "MB/s");
  bench::print_figure("remote_vs_openssh_no_pty", 100.0 * no_pty->first / no_pty->second, "%");
  return 0;
}
