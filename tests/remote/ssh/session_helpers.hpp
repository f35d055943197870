#pragma once
// Helpers for SSH session tests against the real sshd fixture: requests, pins, and waiting on
// a session's state with a generous deadline while pumping its output like the UI would.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "remote/ssh/known_hosts.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/ssh_session.hpp"
#include "tests/support/sshd/sshd_server.hpp"

namespace remote::ssh::testing {

inline constexpr auto kDeadline = std::chrono::seconds(30);

// Polls `condition` every few milliseconds until it holds or the deadline passes.
inline bool eventually(
    const std::function<bool()>& condition,
    std::chrono::milliseconds deadline = std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline)) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline HostKeyIdentity identity_of_public_key(const std::filesystem::path& public_key) {
  ssh_key raw = nullptr;
  EXPECT_EQ(ssh_pki_import_pubkey_file(public_key.c_str(), &raw), SSH_OK) << public_key;
  KeyHandle key(raw);
  auto identity = host_key_identity(key.get());
  EXPECT_TRUE(identity);
  return identity.value_or(HostKeyIdentity{});
}

inline SshStartRequest request_for(const test_support::SshdServer& server,
                                   const std::filesystem::path& known_hosts, SshCredentials credentials) {
  return SshStartRequest{.host = "127.0.0.1",
                         .user = test_support::SshdServer::kUser,
                         .known_hosts = known_hosts,
                         .credentials = std::move(credentials),
                         .port = server.port(),
                         .columns = 80,
                         .rows = 24};
}

inline SshCredentials password(std::string text) {
  return {SshCredentials::Password{std::move(text)}};
}

inline SshCredentials key_file(std::filesystem::path path,
                               std::optional<std::string> passphrase = std::nullopt) {
  std::optional<SecretString> secret;
  if (passphrase) {
    secret.emplace(std::move(*passphrase));
  }
  return {SshCredentials::PublicKey{std::move(path), std::move(secret)}};
}

// A password profile without REMOTE_SSH_PASSWORD, whose session asks for it.
inline SshCredentials password_or_ask() {
  return {SshCredentials::Password{std::nullopt}};
}

inline std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// Pumps output until the status is final (or the deadline passes) and returns it.
inline session::SessionStatus final_status(SshSession& session) {
  eventually([&] {
    session.pump_output();
    return session.status().is_final();
  });
  return session.status();
}

inline session::SessionStatus status_after_setup(SshSession& session) {
  eventually([&] {
    session.pump_output();
    return session.status().state != session::SessionStatus::State::Connecting;
  });
  return session.status();
}

inline std::string screen_text(const SshSession& session) {
  std::string text;
  for (std::size_t row = 0; row < session.terminal().row_count(); ++row) {
    text += session.terminal().row_text(row) + "\n";
  }
  return text;
}

// Pumps output until some screen row equals `row` exactly.
inline bool wait_for_row(SshSession& session, const std::string& row) {
  return eventually([&] {
    session.pump_output();
    for (std::size_t i = 0; i < session.terminal().row_count(); ++i) {
      if (session.terminal().row_text(i) == row) {
        return true;
      }
    }
    return false;
  });
}

inline std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

// Threads of this process named "remote-ssh".
inline int session_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    count += name == "remote-ssh" ? 1 : 0;
  }
  return count;
}

}  // namespace remote::ssh::testing
