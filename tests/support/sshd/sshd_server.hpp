#pragma once
// A real OpenSSH server for tests, started on 127.0.0.1 at a free port.
//
// sshd runs in the foreground (-D -e) inside private mount and PID namespaces (unshare), with a
// tmpfs on /run and bind-mounted copies of /etc/passwd, /etc/shadow and /etc/group that add
// one test user with a known password and authorized keys. The machine's real accounts are
// never touched, and stopping the server ends every process it started: they all live in the
// PID namespace, which dies with sshd. Needs root (unshare -m), as in CI.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace test_support {

// What PAM asks during keyboard-interactive logins (the stack is bind-mounted over
// /etc/pam.d/sshd inside the server's namespace, and UsePAM is on).
enum class PamLogin {
  Off,
  Password,           // pam_unix: "Password: "
  PasswordThenCode,   // pam_unix, then pam_google_authenticator: "Verification code: "
  PasswordExplained,  // pam_unix; a wrong password is explained by SshdServer::kPamRefusal
};

struct SshdOptions {
  std::string log_level = "VERBOSE";
  std::vector<std::string> extra_config;  // sshd_config lines appended at the end
  // sshd_config lines placed before the fixture's own: sshd keeps the first value it reads, so
  // these win (PasswordAuthentication no, KbdInteractiveAuthentication yes, ...). No Match here.
  std::vector<std::string> overrides = {};
  PamLogin pam = PamLogin::Off;
};

enum class ClientKey { Ed25519, Ed25519WithPassphrase, Rsa };

class SshdServer {
 public:
  static constexpr const char* kUser = "remote-test";
  static constexpr const char* kPassword = "remote-test-password";
  static constexpr const char* kKeyPassphrase = "remote-test-key-passphrase";
  // The test user's TOTP secret (base32) for PamLogin::PasswordThenCode; `oathtool --totp -b`
  // turns it into the current code.
  static constexpr const char* kTotpSecret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";
  // What PamLogin::PasswordExplained says (through pam_echo) when the password is wrong.
  static constexpr const char* kPamRefusal = "That password was not accepted.";

  // Fails with a text naming the missing package when a tool is absent.
  static std::expected<std::unique_ptr<SshdServer>, std::string> start(SshdOptions options = {});
  // The test user's one-time code now (oathtool on kTotpSecret).
  static std::expected<std::string, std::string> current_totp();

  SshdServer(const SshdServer&) = delete;
  SshdServer& operator=(const SshdServer&) = delete;
  ~SshdServer();

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& host_public_key() const { return host_public_key_; }
  // A private key file whose public half is authorized for the test user.
  std::filesystem::path client_key(ClientKey key) const;

  // Everything sshd has logged so far.
  std::string log() const;
  // Waits until the log contains `text`; false when the deadline passed first.
  bool wait_for_log(std::string_view text,
                    std::chrono::milliseconds deadline = std::chrono::seconds(20)) const;

  // A directory beside the server that the test may use for its own files (mode 0700).
  const std::filesystem::path& scratch() const { return scratch_; }

  // Stops (SIGSTOP) or resumes (SIGCONT) every process of the server: the listener and every
  // connection's processes. A stopped server still has its sockets, so clients see silence
  // rather than a closed connection. The server is resumed before it is shut down.
  std::expected<void, std::string> freeze();
  std::expected<void, std::string> thaw();

 private:
  SshdServer() = default;
  std::expected<void, std::string> prepare(const SshdOptions& options);
  std::expected<bool, std::string> launch(const SshdOptions& options);  // false: port taken, retry
  std::string config_text(const SshdOptions& options) const;
  std::expected<void, std::string> signal_all(int signal);

  TempDir dir_;
  std::filesystem::path scratch_;
  std::filesystem::path host_public_key_;
  std::filesystem::path log_path_;
  std::uint16_t port_ = 0;
  bool frozen_ = false;
  std::optional<ChildProcess> process_;  // last, so the server stops before its directory goes
};

}  // namespace test_support
