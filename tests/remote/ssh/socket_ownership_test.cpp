// The socket of an SSH session is connected by us and lent to libssh, which closes it itself on
// some paths and not on others. This executable defines socket() and close(): its definitions
// come first in symbol lookup, for libssh's calls too, so the test sees every descriptor the
// session thread creates and every close of it. On every path each socket must be closed
// exactly once: a second close could shut a descriptor another thread was given meanwhile.
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "remote/ssh/ssh_session.hpp"
#include "tests/remote/ssh/session_helpers.hpp"
#include "tests/support/loopback/loopback_peers.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

// What the session thread did with sockets. Process-wide by nature: the hooks below have no
// other place to write to.
struct SocketLog {
  std::mutex mutex;
  std::set<int> open;
  int created = 0;
  int closed = 0;
  std::vector<int> closed_again;  // closes of a number that was no longer open (EBADF)
};

SocketLog& socket_log() {
  static SocketLog log;
  return log;
}

bool on_session_thread() {
  char name[16] = {};
  ::prctl(PR_GET_NAME, name);
  return std::string_view(name) == "remote-ssh";
}

template <class Function>
Function next_definition(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int socket(int domain, int type, int protocol) noexcept {
  static const auto real = next_definition<int (*)(int, int, int)>("socket");
  const int fd = real(domain, type, protocol);
  if (fd >= 0 && on_session_thread()) {
    std::lock_guard lock(socket_log().mutex);
    socket_log().open.insert(fd);
    ++socket_log().created;
  }
  return fd;
}

extern "C" int close(int fd) {
  static const auto real = next_definition<int (*)(int)>("close");
  const int result = real(fd);
  const int error = errno;
  if (on_session_thread()) {
    std::lock_guard lock(socket_log().mutex);
    if (socket_log().open.erase(fd) > 0) {
      ++socket_log().closed;
    } else if (result != 0 && error == EBADF) {
      socket_log().closed_again.push_back(fd);
    }
  }
  errno = error;
  return result;
}

namespace remote::ssh {
namespace {

using session::SessionStatus;
using test_support::SshdServer;
using namespace remote::ssh::testing;
using std::chrono::milliseconds;

class SocketOwnership : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = SshdServer::start();
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    known_hosts_ = server_->scratch() / "known-hosts.json";
    ASSERT_TRUE(trust_host_key(known_hosts_, "127.0.0.1", server_->port(),
                               identity_of_public_key(server_->host_public_key())));
  }

  SshStartRequest request(std::uint16_t port, std::string password) const {
    SshStartRequest request = request_for(*server_, known_hosts_, testing::password(std::move(password)));
    request.port = port;
    return request;
  }

  std::unique_ptr<SshdServer> server_;
  std::filesystem::path known_hosts_;
};

TEST_F(SocketOwnership, EverySocketIsClosedExactlyOnceOnEveryPath) {
  struct Case {
    const char* name;
    // Starts the session and brings it to its end (or drops it); answers the final status text.
    std::function<std::string()> run;
  };
  const auto until_final = [](SshSession session) { return final_status(session).message; };
  std::uint16_t refused_port = 0;
  {
    test_support::SilentListener released;
    refused_port = released.port();
  }
  std::optional<test_support::ScriptedServer> banner;
  std::optional<test_support::SilentListener> silent;
  const Case cases[] = {
      {"refused connection",
       [&] { return until_final(*start_ssh_session(request(refused_port, SshdServer::kPassword))); }},
      {"banner, then close",
       [&] {
         banner.emplace([](int fd) {
           const std::string_view line = "SSH-2.0-OpenSSH_9.2\r\n";
           ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
         });
         return until_final(*start_ssh_session(request(banner->port(), SshdServer::kPassword)));
       }},
      {"setup limit passed",
       [&] {
         silent.emplace();
         return until_final(*start_ssh_session(request(silent->port(), SshdServer::kPassword),
                                               {milliseconds(200), milliseconds(1000)}));
       }},
      {"dropped during the handshake",
       [&] {
         silent.emplace();
         auto session = start_ssh_session(request(silent->port(), SshdServer::kPassword));
         std::this_thread::sleep_for(milliseconds(200));
         return session->status().message;
       }},
      {"authentication failure",
       [&] { return until_final(*start_ssh_session(request(server_->port(), "wrong password"))); }},
      {"connected, then dropped",
       [&] {
         auto session = start_ssh_session(request(server_->port(), SshdServer::kPassword));
         EXPECT_EQ(status_after_setup(*session), SessionStatus::connected()) << server_->log();
         EXPECT_TRUE(wait_for_row(*session, "")) << "the shell is up";
         return session->status().message;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(socket_log().mutex);
      socket_log().open.clear();
      socket_log().created = socket_log().closed = 0;
      socket_log().closed_again.clear();
    }
    const std::string status = c.run();
    ASSERT_TRUE(test_support::threads_end("remote-ssh", std::chrono::seconds(10)));
    std::lock_guard lock(socket_log().mutex);
    EXPECT_EQ(socket_log().created, 1) << status;
    EXPECT_EQ(socket_log().closed, socket_log().created) << status;
    EXPECT_TRUE(socket_log().open.empty()) << status;
    EXPECT_TRUE(socket_log().closed_again.empty()) << "closed twice: " << status;
  }
}

}  // namespace
}  // namespace remote::ssh
