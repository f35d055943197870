/*
 * Builds an sshd's keys, account files, PAM stack and configuration in a temporary directory, then
 * runs the daemon on them in namespaces of its own. Starting checks the tools and root rights,
 * prepares the files once, and then launches up to eight times, each time with a new port and a
 * rewritten configuration. The log file ties the parts together: it receives the child's output,
 * tells when the server is ready or why it failed, and is what tests wait on. Freezing and thawing
 * walk the process tree in /proc below the spawned child and signal each process found.
 */
#include "tests/support/sshd/sshd_server.hpp"

#include <crypt.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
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
    "if [ -n \"$5\" ]; then mount --bind \"$5\" /etc/pam.d/sshd; fi\n"
    "exec /usr/sbin/sshd -D -e -f \"$4\"\n";

// PAM stacks for keyboard-interactive logins. No delay after a wrong answer: tests wait for
// the refusal. Account and session checks pass: only authentication is under test.
constexpr const char* kPamPassword =
    "auth required pam_unix.so nodelay\n"
    "account required pam_permit.so\n"
    "session required pam_permit.so\n"
    "password required pam_deny.so\n";
constexpr const char* kPamGoogleAuthenticator = "/lib/x86_64-linux-gnu/security/pam_google_authenticator.so";

// The default mode suits programs; a PAM module is loaded rather than run, so its caller asks for
// R_OK.
std::expected<void, std::string> need_tool(const char* path, const char* package, int mode = X_OK) {
  if (::access(path, mode) != 0) {
    return std::unexpected(std::string(path) + " is missing: install the Debian package " + package +
                           " (scripts/bootstrap does)");
  }
  return {};
}

// Drops the program's output and keeps only the error text, for steps where success is all that
// matters.
std::expected<void, std::string> run_quietly(const std::vector<std::string>& arguments) {
  if (auto ran = run_program(arguments); !ran) {
    return std::unexpected(ran.error());
  }
  return {};
}

std::expected<void, std::string> generate_key(const std::filesystem::path& path, const std::string& type,
                                              const std::string& passphrase) {
  // An empty passphrase is still passed as the value of -N, which keeps ssh-keygen from prompting
  // for one.
  std::vector<std::string> arguments{kSshKeygen, "-q", "-t",          type, "-N",
                                     passphrase, "-C", "remote-test", "-f", path.string()};
  if (type == "rsa") {
    // Index 4 is the place of "-N", so the result reads `-t rsa -b 2048 -N ...` and no option is
    // parted from its value.
    arguments.insert(arguments.begin() + 4, {"-b", "2048"});
  }
  return run_quietly(std::move(arguments));
}

// A file that is missing or cannot be opened reads as an empty string. Callers build on this: the
// log may not exist yet, and a process may end before its stat file is opened.
std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::expected<void, std::string> write_whole(const std::filesystem::path& path, const std::string& bytes,
                                             mode_t mode) {
  {
    // The inner block closes the stream, and so flushes it, before the mode is changed.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) {
      return std::unexpected("cannot write " + path.string());
    }
  }
  // chmod is not subject to the umask, so the file ends up with exactly `mode`.
  if (::chmod(path.c_str(), mode) != 0) {
    return std::unexpected("cannot chmod " + path.string());
  }
  return {};
}

// Ends an unfinished last line first; otherwise the new account entry would be glued to the one
// before it.
std::string with_line(std::string file, const std::string& line) {
  if (!file.empty() && file.back() != '\n') {
    file += '\n';
  }
  return file + line + "\n";
}

// An id that no account or group of the machine uses.
unsigned free_id(const std::string& passwd, const std::string& group) {
  // One number serves as both user and group id, so it has to be unused in both files.
  unsigned id = 61000;
  const auto used = [&](unsigned candidate) {
    const std::string field = ":" + std::to_string(candidate) + ":";
    // The colons on both sides keep 61000 from matching inside 161000. An account line
    // "a:x:61000:61000:..." makes 61000 used, and the search goes on to 61001.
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
  // Binding with port 0 makes the kernel choose, and getsockname tells what it chose. If either
  // fails, port stays 0, which launch() takes as an error.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// Every process below `root`, children before their own children.
std::vector<pid_t> descendants(pid_t root) {
  // Maps each parent to its children. One pass over /proc fills it, so the walk below needs no
  // further reads.
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const std::string stat = read_whole(entry.path() / "stat");
    const auto close = stat.rfind(')');
    // A process that ended since the directory was listed reads as empty text and is skipped here.
    if (close == std::string::npos) {
      continue;
    }
    // Skips ") " after the name: from "12 (sshd) S 7 ..." this leaves "S 7 ...", state first and
    // parent second.
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    children.emplace(parent, static_cast<pid_t>(std::stol(name)));
  }
  std::vector<pid_t> found;
  // The root seeds the walk but is not part of the result. With 6 and 7 under root 5, and 8 under
  // 7, the result is 6, 7, 8.
  std::vector<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t parent = pending.back();
    pending.pop_back();
    for (auto [it, end] = children.equal_range(parent); it != end; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

}  // namespace

// This body runs before process_ is destroyed, so the stopped processes can still be found and
// resumed. A failure is ignored, as a destructor has nobody to report it to.
SshdServer::~SshdServer() {
  if (frozen_) {
    (void)thaw();
  }
}

std::expected<void, std::string> SshdServer::signal_all(int signal) {
  if (!process_) {
    return std::unexpected("sshd is not running");
  }
  // The spawned `unshare` is the root of the walk and gets no signal itself; sshd and its
  // connection processes are below it.
  for (pid_t pid : descendants(process_->pid())) {
    // ESRCH means the process ended between the scan and the signal, which is no error here. Other
    // failures stop the loop, leaving later processes without the signal.
    if (::kill(pid, signal) != 0 && errno != ESRCH) {
      return std::unexpected("cannot signal sshd process " + std::to_string(pid) + ": " +
                             std::strerror(errno));
    }
  }
  return {};
}

std::expected<void, std::string> SshdServer::freeze() {
  // Set before signalling, so that a freeze that fails halfway is still undone by the destructor.
  frozen_ = true;
  return signal_all(SIGSTOP);
}

std::expected<void, std::string> SshdServer::thaw() {
  frozen_ = false;
  return signal_all(SIGCONT);
}

std::expected<std::unique_ptr<SshdServer>, std::string> SshdServer::start(SshdOptions options) {
  // The checks all run while the list is built; the first failure in list order is the one
  // reported. The authenticator module is demanded only by the login mode that uses it.
  for (auto need : {need_tool(kSshd, "openssh-server"), need_tool(kSshKeygen, "openssh-client"),
                    need_tool(kUnshare, "util-linux"),
                    options.pam == PamLogin::PasswordThenCode
                        ? need_tool(kPamGoogleAuthenticator, "libpam-google-authenticator", R_OK)
                        : std::expected<void, std::string>{}}) {
    if (!need) {
      return std::unexpected(need.error());
    }
  }
  if (::geteuid() != 0) {
    return std::unexpected("the sshd fixture needs root for its private mount namespace (unshare -m)");
  }
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<SshdServer> server(new SshdServer());
  if (auto prepared = server->prepare(options); !prepared) {
    return std::unexpected(prepared.error());
  }
  // launch() has three outcomes: an error ends the start, true hands over the running server, and
  // false means the port was taken and another one is tried. The prepared files are reused between
  // attempts.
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

// The steps depend on each other: the key pairs must exist before their public halves are
// gathered, and the id must be chosen before the account lines and the ownership that use it.
std::expected<void, std::string> SshdServer::prepare(const SshdOptions& options) {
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
    // Only this key gets a passphrase; the others can be loaded without a prompt.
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

  // The .pub files are one line each, so joining them gives a valid authorized_keys file that
  // accepts all three client keys.
  std::string authorized;
  for (auto key : {ClientKey::Ed25519, ClientKey::Ed25519WithPassphrase, ClientKey::Rsa}) {
    authorized += read_whole(client_key(key).string() + ".pub");
  }
  crypt_data data{};
  const char* hash = ::crypt_r(kPassword, "$6$remotetestsalt$", &data);
  // crypt_r reports failure either as null or as a string starting with '*', depending on the
  // implementation, so both are checked.
  if (hash == nullptr || hash[0] == '*') {
    return std::unexpected("crypt_r cannot hash the test password");
  }
  const std::string user = kUser;
  const std::string ids = std::to_string(id);
  // For id 61000 the passwd entry starts "remote-test:x:61000:61000::"; the x sends password
  // checks to the shadow copy, where the hash is. The four writes have all been tried by the time
  // the loop looks at the first result.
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
  // sshd reads authorized_keys with the user's rights, so a 0600 file must belong to that user.
  // The numeric id is used because the machine's own account files do not know the name.
  if (::chown(home.c_str(), id, id) != 0 || ::chown((dir / "authorized_keys").c_str(), id, id) != 0) {
    return std::unexpected("cannot hand the test user its files");
  }
  // With PAM off no stack is written, and launch() passes an empty path that makes the namespace
  // script skip that mount.
  if (options.pam != PamLogin::Off) {
    std::string stack = kPamPassword;
    if (options.pam == PamLogin::PasswordThenCode) {
      // Read as root (user=root), so the secret can stay in our root-owned directory.
      const auto secret = dir / "google_authenticator";
      if (auto written = write_whole(secret, std::string(kTotpSecret) + "\n\" TOTP_AUTH\n", 0400); !written) {
        return written;
      }
      // Cutting at the first newline drops the base stack's only auth line, so the two auth lines
      // here replace it while the account, session and password lines stay.
      stack =
          "auth required pam_unix.so nodelay\n"
          "auth required pam_google_authenticator.so user=root secret=" +
          secret.string() + "\n" + stack.substr(stack.find('\n') + 1);
    }
    // In the stack below, success=2 jumps over the next two lines and lands on pam_permit. Any
    // other result is ignored and falls through to pam_echo and then to pam_deny, where requisite
    // ends the login attempt.
    if (options.pam == PamLogin::PasswordExplained) {
      // Success skips the explanation and the refusal; pam_echo's message reaches the client
      // in sshd's last keyboard-interactive round.
      stack =
          "auth [success=2 default=ignore] pam_unix.so nodelay\n"
          "auth optional pam_echo.so " +
          std::string(kPamRefusal) +
          "\n"
          "auth requisite pam_deny.so\n"
          "auth required pam_permit.so\n" +
          stack.substr(stack.find('\n') + 1);
    }
    if (auto written = write_whole(dir / "pam_sshd", stack, 0644); !written) {
      return written;
    }
  }
  return {};
}

// The order of lines matters, because for most keywords sshd keeps the first value it meets. The
// text contains port_, so it has to be built anew after each change of port.
std::string SshdServer::config_text(const SshdOptions& options) const {
  const auto& dir = dir_.path();
  std::string text;
  const auto line = [&](const std::string& l) { text += l + "\n"; };
  line("ListenAddress 127.0.0.1:" + std::to_string(port_));
  line("HostKey " + (dir / "host_ed25519_key").string());
  line("PidFile none");
  // Placed ahead of the settings they may replace: "PasswordAuthentication no" here beats the
  // "yes" further down. PidFile is already set above and cannot be changed this way.
  for (const auto& override_line : options.overrides) {
    line(override_line);
  }
  const bool pam = options.pam != PamLogin::Off;
  line(pam ? "UsePAM yes" : "UsePAM no");
  line("PasswordAuthentication yes");
  line("PubkeyAuthentication yes");
  line(pam ? "KbdInteractiveAuthentication yes" : "KbdInteractiveAuthentication no");
  line("PermitRootLogin no");
  line("AllowUsers " + std::string(kUser));
  line("AuthorizedKeysFile " + (dir / "authorized_keys").string());
  // Otherwise sshd would also judge the owner and mode of the key file and of the directories
  // above it, and could refuse the keys for where the temporary directory lies.
  line("StrictModes no");
  line("UseDNS no");
  line("PrintMotd no");
  line("PrintLastLog no");
  line("X11Forwarding no");
  line("AllowTcpForwarding no");
  // Counts connections that have not logged in yet, so tests can open many at once without sshd
  // dropping some.
  line("MaxStartups 50");
  // launch() waits for sshd's "Server listening on" message, so a level quieter than INFO would
  // make the start time out.
  line("LogLevel " + options.log_level);
  // A Match block runs until the next Match or the end of the file, so at the end it cannot
  // swallow the fixture's own lines.
  for (const auto& extra : options.extra_config) {
    line(extra);
  }
  return text;
}

// Returns true once sshd listens and false if another process took the port first; anything else
// that goes wrong is an error.
std::expected<bool, std::string> SshdServer::launch(const SshdOptions& options) {
  const auto& dir = dir_.path();
  port_ = free_port();
  if (port_ == 0) {
    return std::unexpected("cannot find a free port on 127.0.0.1");
  }
  if (auto written = write_whole(dir / "sshd_config", config_text(options), 0600); !written) {
    return std::unexpected(written.error());
  }
  // Removes the text of an earlier attempt, so that the searches below cannot match an old
  // message.
  std::filesystem::remove(log_path_);

  // --fork makes the shell the first process of the new PID namespace, and its exec passes that
  // place to sshd. After the script, "sshd-fixture" becomes $0 and the paths become $1 to $5, in
  // the order the script mounts them.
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
                                     (dir / "sshd_config").string(),
                                     options.pam != PamLogin::Off ? (dir / "pam_sshd").string() : ""};
  // If the test process dies, so does the server.
  auto child = ChildProcess::spawn({.argv = std::move(arguments), .output_path = log_path_.string()});
  if (!child) {
    return std::unexpected(child.error());
  }
  // Stored before the wait, so that the object owns the child on every return below, the timeout
  // included.
  process_.emplace(std::move(*child));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (log().find("Server listening on") != std::string::npos) {
      return true;
    }
    if (process_->poll_exit()) {
      process_.reset();
      // Read again after the exit, when the output is complete; the text searched above may have
      // been cut off in the middle of a message.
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

// The one place that names the key files: prepare() creates them at these paths and finds the
// public halves by adding ".pub".
std::filesystem::path SshdServer::client_key(ClientKey key) const {
  switch (key) {
    case ClientKey::Ed25519:
      return dir_ / "client_ed25519";
    case ClientKey::Ed25519WithPassphrase:
      return dir_ / "client_ed25519_protected";
    case ClientKey::Rsa:
      return dir_ / "client_rsa";
  }
  // Reached only by a value outside the enumeration.
  return {};
}

std::string SshdServer::log() const {
  return read_whole(log_path_);
}

// The whole log is searched from its beginning, so a text already logged by an earlier connection
// matches at once. To wait for a second login, look for something only that login logs.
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

std::expected<std::string, std::string> SshdServer::current_totp() {
  auto code = run_program({"oathtool", "--totp", "-b", kTotpSecret});
  if (!code) {
    return std::unexpected(code.error());
  }
  // Keeps the first line, so "123456\n" gives "123456"; without a newline find returns npos and
  // the whole text is kept. A code belongs to a short time step, so it is best fetched right
  // before use.
  return code->substr(0, code->find('\n'));
}

}  // namespace test_support
