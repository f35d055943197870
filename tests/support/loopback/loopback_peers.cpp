#include "tests/support/loopback/loopback_peers.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

varn_base::UniqueFd listen_on_loopback(int backlog, std::uint16_t& port,
                                       std::optional<int> receive_buffer = std::nullopt) {
  varn_base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The option goes on the listener because accepted sockets inherit its buffer size.
  if (fd && receive_buffer) {
    // Set before listening, so that the window is small from the first segment on.
    ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &*receive_buffer, sizeof *receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The order is fixed: sin_port is still 0, so bind lets the kernel pick a port, and getsockname
  // then overwrites `address` with the one chosen.
  if (!fd || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), backlog) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

// The thread starts last, once the listener and port it depends on are set. It serves one
// connection and then ends.
ScriptedServer::ScriptedServer(std::function<void(int fd)> script, std::optional<int> receive_buffer) {
  listener_ = listen_on_loopback(4, port_, receive_buffer);
  thread_ = std::thread([this, script = std::move(script)] {
    pollfd ready{listener_.get(), POLLIN, 0};
    // Waiting in poll rather than in accept bounds the thread's life to 10 s when no client ever
    // comes.
    if (::poll(&ready, 1, 10'000) <= 0 || (ready.revents & POLLIN) == 0) {
      return;
    }
    varn_base::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // A shut-down listener can also wake the poll; accept then fails and the script is not run.
    if (connection) {
      script(connection.get());
    }
  });
}

// May be called by the test and again by the destructor, since a joined thread is no longer
// joinable.
void ScriptedServer::join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

ScriptedServer::~ScriptedServer() {
  ::shutdown(listener_.get(), SHUT_RDWR);  // a script still waiting to accept gives up
  // The shutdown touches only the listener, so a script already running has to return by itself
  // before this does.
  join();
}

StalledListener::StalledListener() : listener_(listen_on_loopback(0, port_)) {
  // Backlog 0 holds one completed connection; with it queued, the next SYN is dropped.
  queued_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port_);
  // The kernel finishes the handshake without an accept. Nothing here accepts, so the connection
  // keeps its place in the queue.
  if (::connect(queued_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot fill the accept queue");
  }
}

SilentListener::SilentListener() : listener_(listen_on_loopback(4, port_)) {}

TricklingServer::TricklingServer(std::string bytes, char filler, std::chrono::milliseconds interval)
    : listener_(listen_on_loopback(1, port_)) {
  thread_ = std::thread([this, bytes = std::move(bytes), filler, interval] {
    pollfd waiting{listener_.get(), POLLIN, 0};
    // Waits in 50 ms slices so that a stop request is noticed even if no client connects.
    while (!stop_ && ::poll(&waiting, 1, 50) <= 0) {
    }
    if (stop_) {
      return;
    }
    varn_base::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    const auto until = Clock::now() + std::chrono::seconds(30);
    for (std::size_t i = 0; !stop_ && Clock::now() < until; ++i) {
      // With bytes "ab" and filler '.', the client gets a, b, ., ., and so on; empty `bytes` means
      // filler from the start.
      const char byte = i < bytes.size() ? bytes[i] : filler;
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
      // default end the whole test process.
      if (::send(client.get(), &byte, 1, MSG_NOSIGNAL) != 1) {
        client_left_ = true;
        return;
      }
      std::this_thread::sleep_for(interval);
      // A client that has gone shows as readable end-of-file.
      pollfd gone{client.get(), POLLIN, 0};
      char ignored[256];
      // End-of-file lies behind any data the client sent, so that data is read and thrown away, up
      // to 256 bytes a turn, until recv returns 0.
      if (::poll(&gone, 1, 0) > 0 && ::recv(client.get(), ignored, sizeof ignored, MSG_DONTWAIT) == 0) {
        client_left_ = true;
        return;
      }
    }
  });
}

// The thread sees the flag at its next turn, after the current poll slice or `interval` pause.
TricklingServer::~TricklingServer() {
  stop_ = true;
  thread_.join();
}

// The kernel keeps at most 15 characters of a thread's name, so a longer `name` matches nothing.
int threads_named(std::string_view name) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    count += line == name ? 1 : 0;
  }
  return count;
}

bool threads_end(std::string_view name, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (threads_named(name) > 0) {
    // Checked after a count, so a zero deadline still looks once.
    if (Clock::now() >= until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_support
