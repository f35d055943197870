#include "platform/ui/control/control_server.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <system_error>

#include "platform/base/xdg_directory.hpp"
#include "platform/ui/control/control_protocol.hpp"

namespace varn_ui::control {
namespace {

using varn_base::UniqueFd;

constexpr std::size_t max_connections = 16;
// Backpressure: past these, a connection is not read (requests) or answered (answers) further
// until its client catches up.
constexpr std::size_t max_queued_requests = 64;
constexpr std::size_t max_unsent_bytes = std::size_t{4} << 20;
constexpr std::size_t read_chunk = 64 * 1024;

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) {
    return std::nullopt;
  }
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// True when some process listens on the socket at `address`: it accepts the connection, or its
// backlog is full (a stopped or busy instance). Never waits: a blocking connect to a full
// backlog would hang this start until the other instance ran again.
bool answers(const sockaddr_un& address) {
  UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!probe) {
    return false;
  }
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return true;
  }
  return errno == EAGAIN || errno == EINPROGRESS;
}

// The socket's folder must be a real folder of ours that nobody else may write to: whoever can
// write there can replace our socket with theirs and read what our clients send.
std::expected<void, std::string> vet_folder(const std::filesystem::path& folder) {
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) {
    return std::unexpected("control socket folder " + folder.string() + ": " + system_text(errno));
  }
  std::string why;
  if (!S_ISDIR(status.st_mode)) {
    why = "is not a folder";
  } else if (status.st_uid != ::geteuid()) {
    why = "belongs to another user (uid " + std::to_string(status.st_uid) + ")";
  } else if ((status.st_mode & 0022) != 0) {
    why = "may be written by other users";
  }
  if (!why.empty()) {
    return std::unexpected("control socket folder " + folder.string() + " " + why +
                           "; refusing to use it (use a folder of your own, mode 0700)");
  }
  return {};
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

}  // namespace

struct ControlServer::Connection {
  UniqueFd fd;
  std::string unread;                  // bytes after the last whole line
  std::deque<std::string> requests;    // whole lines not answered yet
  Deferred pending;                    // the answer the first request is waiting for
  std::string unsent;                  // answers not taken by the client yet
  ControlServer::Clock::time_point last_heard;  // connected, or last bytes received
  bool peer_done = false;              // the client sent all it will send
  bool refused = false;                // over-long line: answered, then closed
  bool broken = false;

  void read_requests(ControlServer::Clock::time_point now) {
    while (!peer_done && !refused && !broken && requests.size() < max_queued_requests) {
      char buffer[read_chunk];
      const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (got == 0) {
        peer_done = true;
      } else if (got < 0) {
        broken = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        return;
      } else {
        last_heard = now;
        take_bytes(std::string_view(buffer, static_cast<std::size_t>(got)));
      }
    }
  }

  void take_bytes(std::string_view bytes) {
    unread.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = unread.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = unread.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (line.size() > max_line_bytes) {
        return refuse_long_line();
      }
      if (!line.empty()) {
        requests.push_back(std::move(line));
      }
    }
    unread.erase(0, start);
    if (unread.size() > max_line_bytes) {
      refuse_long_line();
    }
  }

  void refuse_long_line() {
    unread.clear();
    requests.clear();
    pending = nullptr;
    unsent += answer_line(Answer::refusal("a request line may hold at most 1 MiB")) + '\n';
    refused = true;
  }

  void answer(ControlHandler& handler) {
    while (!refused && unsent.size() < max_unsent_bytes) {
      if (pending) {
        auto ready = pending();
        if (!ready) {
          return;
        }
        pending = nullptr;
        unsent += answer_line(*ready) + '\n';
        continue;
      }
      if (requests.empty()) {
        return;
      }
      auto answered = answer_request(requests.front(), handler);
      requests.pop_front();
      if (auto* line = std::get_if<std::string>(&answered)) {
        unsent += *line + '\n';
      } else {
        pending = std::get<Deferred>(std::move(answered));
      }
    }
  }

  void write_answers() {
    while (!unsent.empty() && !broken) {
      const ssize_t put = ::send(fd.get(), unsent.data(), unsent.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put < 0) {
        broken = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        return;
      }
      unsent.erase(0, static_cast<std::size_t>(put));
    }
  }

  bool finished(ControlServer::Clock::time_point now) const {
    if (broken) {
      return true;
    }
    const bool nothing_left = unsent.empty() && !pending && requests.empty();
    const bool silent = now - last_heard >= ControlServer::idle_limit;
    return nothing_left && (refused || peer_done || silent);
  }
};

ControlServer::ControlServer(UniqueFd listener, std::filesystem::path path, dev_t device, ino_t inode)
    : listener_(std::move(listener)), path_(std::move(path)), device_(device), inode_(inode) {}

ControlServer::~ControlServer() {
  connections_.clear();
  struct stat status {};
  if (::lstat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) {
    ::unlink(path_.c_str());
  }
}

std::expected<std::unique_ptr<ControlServer>, std::string> ControlServer::open(const std::filesystem::path& path) {
  const auto address = address_of(path);
  if (!address) {
    return std::unexpected("control socket path " + path.string() + " is too long for a Unix socket");
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (auto created = varn_base::xdg::create_private_directory(folder); !created) {
    return std::unexpected("control socket: " + created.error());
  }
  if (auto vetted = vet_folder(folder); !vetted) {
    return std::unexpected(vetted.error());
  }
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) {
      return std::unexpected("control socket path " + path.string() + " exists and is not a socket; left alone");
    }
    if (answers(*address)) {
      return std::unexpected("another instance answers on " + path.string() + "; running without a control socket");
    }
    ::unlink(path.c_str());  // stale: its process is gone
  }
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!listener) {
    return std::unexpected("control socket: " + system_text(errno));
  }
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected("control socket " + path.string() + ": " + system_text(errno));
  }
  // Its folder is private already; the mode keeps the socket so if the folder is not. Never
  // through a symbolic link put in its place.
  struct stat bound {};
  if (::fchmodat(AT_FDCWD, path.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0 || ::lstat(path.c_str(), &bound) != 0 ||
      ::listen(listener.get(), static_cast<int>(max_connections)) != 0) {
    const int error = errno;
    ::unlink(path.c_str());
    return std::unexpected("control socket " + path.string() + ": " + system_text(error));
  }
  return std::unique_ptr<ControlServer>(new ControlServer(std::move(listener), path, bound.st_dev, bound.st_ino));
}

void ControlServer::accept_new(Clock::time_point now) {
  for (;;) {
    UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client) {
      return;  // EAGAIN, or a connection that went away before we took it
    }
    if (!same_user(client.get()) || connections_.size() >= max_connections) {
      continue;  // closed without an answer
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(client);
    connection->last_heard = now;
    connections_.push_back(std::move(connection));
  }
}

void ControlServer::serve(ControlHandler& handler, Clock::time_point now) {
  // Finished and silent clients go before new ones are accepted, so their places can be taken
  // in the same turn; what a client sent counts before it is judged silent.
  const auto finished = [now](const std::unique_ptr<Connection>& connection) { return connection->finished(now); };
  for (auto& connection : connections_) {
    connection->read_requests(now);
  }
  std::erase_if(connections_, finished);
  accept_new(now);
  for (auto& connection : connections_) {
    connection->read_requests(now);
    connection->answer(handler);
    connection->write_answers();
  }
  std::erase_if(connections_, finished);
}

}  // namespace varn_ui::control
