#include "tests/support/sshd/sshd_server.hpp"

#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kSshKeygen = "/usr/bin/ssh-keygen";
constexpr const char* kUnshare = "/usr/bin/unshare";

// Mounts the private /run and the account files, then becomes sshd (PID 1 of the namespace).
constexpr const char* kNamespaceScript =
    "set -e\n"
    "mount -t tmpfs -o mode=755 tmpfs /run\n"
    "mkdir -m 755 /run/sshd\n"
    "mount --bind \"$1\" /etc/passwd\n"
    "mount --bind \"$2\" /etc/shadow\n"
    "mount --bind \"$3\" /etc/group\n"
    "exec /usr/sbin/sshd -D -e -f \"$4\"\n";

std::expected<void, std::string> need_tool(const char* path, const char* package) {
  if (::access(path, X_OK) != 0) {
    return std::unexpected(std::string(path) + " is missing: install the Debian package " + package +
                           " (scripts/bootstrap does)");
  }
  return {};
}

std::expected<void, std::string> run_quietly(const std::vector<std::string>& arguments) {
  if (auto ran = run_program(arguments); !ran) {
    return std::unexpected(ran.error());
  }
  return {};
}

std::expected<void, std::string> generate_key(const std::filesystem::path& path, const std::string& type,
                                              const std::string& passphrase) {
  std::vector<std::string> arguments{kSshKeygen, "-q", "-t",          type, "-N",
                                     passphrase, "-C", "remote-test", "-f", path.string()};
  if (type == "rsa") {
    arguments.insert(arguments.begin() + 4, {"-b", "2048"});
  }
  return run_quietly(std::move(arguments));
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::expected<void, std::string> write_whole(const std::filesystem::path& path, const std::string& bytes,
                                             mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
      return std::unexpected("cannot write " + path.string());
    }
  }
  if (::chmod(path.c_str(), mode) != 0) {
    return std::unexpected("cannot chmod " + path.string());
  }
  return {};
}

std::string with_line(std::string file, const std::string& line) {
  if (!file.empty() && file.back() != '\n') {
    file += '\n';
  }
  return file + line + "\n";
}

// An id that no account or group of the machine uses.
unsigned free_id(const std::string& passwd, const std::string& group) {
  unsigned id = 61000;
  const auto used = [&](unsigned candidate) {
    const std::string field = ":" + std::to_string(candidate) + ":";
    return passwd.find(":x" + field) != std::string::npos || group.find(":x" + field) != std::string::npos ||
           passwd.find(field) != std::string::npos;
  };
  while (used(id)) {
    ++id;
  }
  return id;
}

// A port that was free a moment ago; launch() retries when sshd loses the race for it.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::uint16_t port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

}  // namespace

std::expected<std::unique_ptr<SshdServer>, std::string> SshdServer::start(SshdOptions options) {
  for (auto need : {need_tool(kSshd, "openssh-server"), need_tool(kSshKeygen, "openssh-client"),
                    need_tool(kUnshare, "util-linux")}) {
    if (!need) {
      return std::unexpected(need.error());
    }
  }
  if (::geteuid() != 0) {
    return std::unexpected("the sshd fixture needs root for its private mount namespace (unshare -m)");
  }
  std::unique_ptr<SshdServer> server(new SshdServer());
  if (auto prepared = server->prepare(options); !prepared) {
    return std::unexpected(prepared.error());
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    auto launched = server->launch(options);
    if (!launched) {
      return std::unexpected(launched.error());
    }
    if (*launched) {
      return server;
    }
  }
  return std::unexpected("sshd found no free port on 127.0.0.1");
}

std::expected<void, std::string> SshdServer::prepare(const SshdOptions& options) {
  (void)options;
  const auto& dir = dir_.path();
  // The test user must be able to reach its home and authorized keys below this directory.
  ::chmod(dir.c_str(), 0755);
  scratch_ = dir / "scratch";
  std::filesystem::create_directory(scratch_);
  ::chmod(scratch_.c_str(), 0700);
  log_path_ = dir / "sshd.log";

  if (auto made = generate_key(dir / "host_ed25519_key", "ed25519", ""); !made) {
    return made;
  }
  host_public_key_ = dir / "host_ed25519_key.pub";
  for (auto key : {ClientKey::Ed25519, ClientKey::Ed25519WithPassphrase, ClientKey::Rsa}) {
    const std::string type = key == ClientKey::Rsa ? "rsa" : "ed25519";
    const std::string passphrase = key == ClientKey::Ed25519WithPassphrase ? kKeyPassphrase : "";
    if (auto made = generate_key(client_key(key), type, passphrase); !made) {
      return made;
    }
  }

  const std::string passwd = read_whole("/etc/passwd");
  const std::string group = read_whole("/etc/group");
  const unsigned id = free_id(passwd, group);
  const auto home = dir / "home";
  std::filesystem::create_directory(home);

  std::string authorized;
  for (auto key : {ClientKey::Ed25519, ClientKey::Ed25519WithPassphrase, ClientKey::Rsa}) {
    authorized += read_whole(client_key(key).string() + ".pub");
  }
  crypt_data data{};
  const char* hash = ::crypt_r(kPassword, "$6$remotetestsalt$", &data);
  if (hash == nullptr || hash[0] == '*') {
    return std::unexpected("crypt_r cannot hash the test password");
  }
  const std::string user = kUser;
  const std::string ids = std::to_string(id);
  for (auto written :
       {write_whole(dir / "authorized_keys", authorized, 0600),
        write_whole(dir / "passwd",
                    with_line(passwd, user + ":x:" + ids + ":" + ids + "::" + home.string() + ":/bin/bash"),
                    0644),
        write_whole(dir / "shadow",
                    with_line(read_whole("/etc/shadow"), user + ":" + hash + ":20000:0:99999:7:::"), 0640),
        write_whole(dir / "group", with_line(group, user + ":x:" + ids + ":"), 0644)}) {
    if (!written) {
      return written;
    }
  }
  if (::chown(home.c_str(), id, id) != 0 || ::chown((dir / "authorized_keys").c_str(), id, id) != 0) {
    return std::unexpected("cannot hand the test user its files");
  }
  return {};
}

std::string SshdServer::config_text(const SshdOptions& options) const {
  const auto& dir = dir_.path();
  std::string text;
  const auto line = [&](const std::string& l) { text += l + "\n"; };
  line("ListenAddress 127.0.0.1:" + std::to_string(port_));
  line("HostKey " + (dir / "host_ed25519_key").string());
  line("PidFile none");
  line("UsePAM no");
  line("PasswordAuthentication yes");
  line("PubkeyAuthentication yes");
  line("KbdInteractiveAuthentication no");
  line("PermitRootLogin no");
  line("AllowUsers " + std::string(kUser));
  line("AuthorizedKeysFile " + (dir / "authorized_keys").string());
  line("StrictModes no");
  line("UseDNS no");
  line("PrintMotd no");
  line("PrintLastLog no");
  line("X11Forwarding no");
  line("AllowTcpForwarding no");
  line("MaxStartups 50");
  line("LogLevel " + options.log_level);
  for (const auto& extra : options.extra_config) {
    line(extra);
  }
  return text;
}

std::expected<bool, std::string> SshdServer::launch(const SshdOptions& options) {
  const auto& dir = dir_.path();
  port_ = free_port();
  if (port_ == 0) {
    return std::unexpected("cannot find a free port on 127.0.0.1");
  }
  if (auto written = write_whole(dir / "sshd_config", config_text(options), 0600); !written) {
    return std::unexpected(written.error());
  }
  std::filesystem::remove(log_path_);

  std::vector<std::string> arguments{kUnshare,
                                     "--mount",
                                     "--pid",
                                     "--fork",
                                     "--kill-child",
                                     "--mount-proc",
                                     "/bin/sh",
                                     "-c",
                                     kNamespaceScript,
                                     "sshd-fixture",
                                     (dir / "passwd").string(),
                                     (dir / "shadow").string(),
                                     (dir / "group").string(),
                                     (dir / "sshd_config").string()};
  // If the test process dies, so does the server.
  auto child = ChildProcess::spawn({.argv = std::move(arguments), .output_path = log_path_.string()});
  if (!child) {
    return std::unexpected(child.error());
  }
  process_.emplace(std::move(*child));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (log().find("Server listening on") != std::string::npos) {
      return true;
    }
    if (process_->poll_exit()) {
      process_.reset();
      const std::string output = log();
      if (output.find("Address already in use") != std::string::npos) {
        return false;
      }
      return std::unexpected("sshd did not start:\n" + output);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::unexpected("sshd did not report listening within 20 s:\n" + log());
}

std::filesystem::path SshdServer::client_key(ClientKey key) const {
  switch (key) {
    case ClientKey::Ed25519:
      return dir_ / "client_ed25519";
    case ClientKey::Ed25519WithPassphrase:
      return dir_ / "client_ed25519_protected";
    case ClientKey::Rsa:
      return dir_ / "client_rsa";
  }
  return {};
}

std::string SshdServer::log() const {
  return read_whole(log_path_);
}

bool SshdServer::wait_for_log(std::string_view text, std::chrono::milliseconds deadline) const {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (log().find(text) != std::string::npos) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test_support
