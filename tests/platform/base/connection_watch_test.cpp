/*
 * Tests a watch that waits for events on a descriptor and says why a wait ended: silence for too
 * long, a setup that took too long overall, or an owner that has gone. The two time limits apply
 * until setup_finished() is called, while the owner flag counts before and after it. The waits use
 * one end of a local socket pair, and helper threads write to the other end or raise the flag.
 */
#include "platform/base/connection_watch.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/base/unique_fd.hpp"

namespace varn_base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Pair {
  UniqueFd ours;
  UniqueFd peer;
};

Pair socket_pair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// Reads until nothing is left, with MSG_DONTWAIT so that an empty socket ends the loop instead of
// blocking it. Unread bytes would keep POLLIN set and make the next wait return at once.
void drain(int fd) {
  char byte;
  while (::recv(fd, &byte, 1, MSG_DONTWAIT) == 1) {
  }
}

TEST(ConnectionWatch, SilenceEndsTheSetupAfterTheProgressLimit) {
  std::atomic<bool> gone{false};
  // The limit counts from the watch's construction, so the test's clock starts first.
  const auto start = Clock::now();
  ConnectionWatch watch({300ms, 5000ms}, gone);
  Pair pair = socket_pair();
  auto waited = watch.wait(pair.ours.get(), POLLIN);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), WaitEnd::no_progress);
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_EQ(watch.timeout_text(WaitEnd::no_progress),
            "connection timed out: no response from the server for 300 ms");
}

TEST(ConnectionWatch, ProgressResetsOnlyTheFirstLimit) {
  std::atomic<bool> gone{false};
  // The total limit counts from the watch's construction, so the test's clock starts first.
  const auto start = Clock::now();
  ConnectionWatch watch({200ms, 700ms}, gone);
  Pair pair = socket_pair();
  // Declared after the pair, so it is destroyed first: the jthread asks for a stop and joins while
  // the descriptor it writes to is still open.
  std::jthread trickle([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      ::send(pair.peer.get(), "x", 1, MSG_NOSIGNAL);
      // A byte every 50 ms stays well inside the 200 ms silence limit, so the 700 ms total has to
      // end the loop. That allows about 14 answers, and the check for more than 5 leaves room for
      // a slow machine.
      std::this_thread::sleep_for(50ms);
    }
  });
  std::expected<short, WaitEnd> waited;
  int answers = 0;
  while ((waited = watch.wait(pair.ours.get(), POLLIN))) {
    drain(pair.ours.get());
    ++answers;
  }
  EXPECT_EQ(waited.error(), WaitEnd::too_long);
  EXPECT_GE(Clock::now() - start, 700ms);
  EXPECT_GT(answers, 5) << "each byte was an answer";
  EXPECT_EQ(watch.timeout_text(WaitEnd::too_long), "connection timed out: setup took longer than 700 ms");
}

TEST(ConnectionWatch, AGoneOwnerEndsAnyWaitWithinATenthOfASecond) {
  for (const bool in_setup : {true, false}) {
    SCOPED_TRACE(in_setup ? "during the setup" : "after it");
    std::atomic<bool> gone{false};
    ConnectionWatch watch({60s, 60s}, gone);
    if (!in_setup) {
      watch.setup_finished();
    }
    Pair pair = socket_pair();
    // The thread writes to gone by reference, so it must be declared after the flag in order to be
    // joined before the flag is destroyed.
    std::jthread dropper([&] {
      std::this_thread::sleep_for(150ms);
      gone = true;
    });
    const auto start = Clock::now();
    auto waited = watch.wait(pair.ours.get(), POLLIN);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), WaitEnd::owner_gone);
    // The flag rises about 150 ms in. The two check intervals on top cover the time until the
    // watch looks at it again, plus scheduling delay.
    EXPECT_LT(Clock::now() - start, 150ms + 2 * ConnectionWatch::kOwnerCheckInterval);
  }
}

TEST(ConnectionWatch, AfterTheSetupSilenceIsNoFailure) {
  std::atomic<bool> gone{false};
  ConnectionWatch watch({50ms, 100ms}, gone);
  watch.setup_finished();
  Pair pair = socket_pair();
  // The byte comes at 300 ms, later than both the 50 ms and the 100 ms limit, so a limit still in
  // force would end the wait with an error first.
  std::jthread late([&] {
    std::this_thread::sleep_for(300ms);
    ::send(pair.peer.get(), "x", 1, MSG_NOSIGNAL);
  });
  auto waited = watch.wait(pair.ours.get(), POLLIN);
  ASSERT_TRUE(waited);
  EXPECT_NE(*waited & POLLIN, 0);
}

TEST(ConnectionWatch, DurationsAsTheTextsShowThem) {
  EXPECT_EQ(describe_duration(30'000ms), "30 s");
  EXPECT_EQ(describe_duration(1'500ms), "1.5 s");
  EXPECT_EQ(describe_duration(250ms), "250 ms");
  // Whole seconds and tenths are shown in seconds, but 1234 ms fits neither and keeps its exact
  // milliseconds.
  EXPECT_EQ(describe_duration(1'234ms), "1234 ms");
}

}  // namespace
}  // namespace varn_base
