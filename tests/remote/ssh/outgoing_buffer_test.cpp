// libssh accepts whatever the channel window allows into its own outgoing buffer, whether or
// not the socket takes it. A server that grants a large window and stops reading would make
// that buffer grow with every message the user sends. This executable defines poll(), which
// comes first in symbol lookup (for libssh's calls too), so the test can make the session's
// socket never report room for writing, exactly as a full socket to such a server would, and
// count what the session still acknowledges as written. (libssh writes only after a poll
// reported room, and takes a failed send for a broken connection.)
#include <dlfcn.h>
#include <sys/prctl.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "remote/ssh/ssh_session.hpp"
#include "tests/remote/ssh/session_helpers.hpp"

namespace {

// Whether the session thread's polls see the socket full. Process-wide by nature.
std::atomic<bool> socket_full{false};

bool on_session_thread() {
  char name[16] = {};
  ::prctl(PR_GET_NAME, name);
  return std::string_view(name) == "remote-ssh";
}

}  // namespace

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto real = reinterpret_cast<int (*)(pollfd*, nfds_t, int)>(::dlsym(RTLD_NEXT, "poll"));
  int ready = real(fds, count, timeout);
  if (ready > 0 && socket_full.load() && on_session_thread()) {
    ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents &= ~POLLOUT;
      ready += fds[i].revents != 0 ? 1 : 0;
    }
  }
  return ready;
}

namespace remote::ssh {
namespace {

using session::SessionStatus;
using test_support::SshdServer;
using namespace remote::ssh::testing;

TEST(SshOutgoingBuffer, AtMostOneMessageWaitsInsideLibsshWhileTheSocketTakesNothing) {
  auto server = SshdServer::start();
  ASSERT_TRUE(server) << server.error();
  const auto known_hosts = (*server)->scratch() / "known-hosts.json";
  ASSERT_TRUE(trust_host_key(known_hosts, "127.0.0.1", (*server)->port(),
                             identity_of_public_key((*server)->host_public_key())));
  auto session = start_ssh_session(request_for(**server, known_hosts, password(SshdServer::kPassword)));
  ASSERT_TRUE(session) << session.error();
  ASSERT_EQ(status_after_setup(*session), SessionStatus::connected());
  // Everything typed from now on is read and thrown away by the shell, so the server keeps
  // opening the window once the socket flows again.
  ASSERT_TRUE(session->send_input("stty raw -echo; cat > /dev/null\n"));
  ASSERT_TRUE(wait_for_row(*session, ""));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  socket_full = true;
  // 40 messages of 64 KiB: more than OpenSSH's 2 MiB channel window.
  std::vector<varn_base::ReplyReceiver<InputResult>> replies;
  for (int i = 0; i < 40; ++i) {
    auto reply = session->send_input_acknowledged(std::string(kMaxInputBytes, 'x'));
    ASSERT_TRUE(reply) << reply.error();
    replies.push_back(std::move(*reply));
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::vector<bool> written(replies.size(), false);
  int acknowledged = 0;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    auto answer = replies[i].try_receive();
    written[i] = answer && answer->has_value();
    acknowledged += written[i] ? 1 : 0;
  }
  EXPECT_LE(acknowledged, 1) << acknowledged * 64 << " KiB held inside libssh while the socket took nothing";

  socket_full = false;
  for (std::size_t i = 0; i < replies.size(); ++i) {
    if (written[i]) {
      continue;
    }
    auto answer = replies[i].receive_for(kDeadline);
    ASSERT_TRUE(answer) << "every message is written once the socket flows; message " << i;
    EXPECT_TRUE(answer->has_value());
  }
  EXPECT_EQ(session->status(), SessionStatus::connected());
}

}  // namespace
}  // namespace remote::ssh
