/*
 * Checks connect_tcp on loopback: the state of the socket it returns, and how it reports a
 * refusal, a stall and a dropped owner. System failures carry an error number and text, while a
 * wait ended by the ConnectionWatch carries the reason it ended.
 */
#include "platform/base/tcp_connect.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loopback/loopback_peers.hpp"

namespace varn_base {
namespace {

using namespace std::chrono_literals;

TEST(TcpConnect, ConnectsNonBlockingAndCloseOnExec) {
  test_support::SilentListener listener;
  std::atomic<bool> gone{false};
  ConnectionWatch watch({}, gone);
  // "localhost" may resolve to ::1 first; the listener is on 127.0.0.1 only.
  auto connected = connect_tcp("localhost", listener.port(), watch);
  ASSERT_TRUE(connected) << connected.error().text;
  // O_NONBLOCK is a file status flag and FD_CLOEXEC a descriptor flag, hence the two different
  // fcntl queries.
  EXPECT_NE(::fcntl(connected->get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(connected->get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST(TcpConnect, FailuresSayWhatWentWrong) {
  // The listener is gone after the block, so its port refuses connections.
  std::uint16_t closed_port = 0;
  {
    test_support::SilentListener released;
    closed_port = released.port();
  }
  std::atomic<bool> gone{false};
  ConnectionWatch refused_watch({}, gone);
  auto refused = connect_tcp("127.0.0.1", closed_port, refused_watch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, TcpConnectError::Kind::system);
  EXPECT_EQ(refused.error().error_number, ECONNREFUSED);
  EXPECT_EQ(refused.error().text, "Connection refused");

  test_support::StalledListener stalled;
  // The 200 ms limit without progress runs out before the 1 s setup limit, which fixes the reason
  // as no_progress.
  ConnectionWatch stalled_watch({200ms, 1s}, gone);
  auto stopped = connect_tcp("127.0.0.1", stalled.port(), stalled_watch);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind, TcpConnectError::Kind::stopped);
  EXPECT_EQ(stopped.error().stopped, WaitEnd::no_progress);

  gone = true;
  ConnectionWatch dropped_watch({}, gone);
  // The stalled port keeps the connection from completing, so the flag decides the outcome.
  auto dropped = connect_tcp("127.0.0.1", stalled.port(), dropped_watch);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().stopped, WaitEnd::owner_gone);
}

}  // namespace
}  // namespace varn_base
