// SIGTERM and SIGINT become something the loop reads, also when another thread is running.
#include "platform/ui/launch/quit_signals.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <latch>
#include <thread>

namespace varn_ui::launch {
namespace {

bool blocked_here(int signal) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(QuitSignals, EachArrivalIsReadOnceAndTheMaskComesBack) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    {
      auto watched = QuitSignals::watch();
      ASSERT_TRUE(watched) << watched.error();
      EXPECT_FALSE(watched->received());
      ASSERT_EQ(::raise(signal), 0);
      EXPECT_TRUE(watched->received());
      EXPECT_FALSE(watched->received());
      // Not read before the watch ends: discarded, not delivered once the mask comes back.
      ASSERT_EQ(::raise(signal), 0);
    }
    EXPECT_FALSE(blocked_here(signal));
  }
}

TEST(QuitSignals, ThreadsStartedAfterwardsDoNotTakeTheDefaultAction) {
  auto watched = QuitSignals::watch();
  ASSERT_TRUE(watched) << watched.error();
  std::latch started(1);
  std::latch done(1);
  std::thread other([&] {
    started.count_down();
    done.wait();
  });
  started.wait();
  // A process-directed signal goes to any thread that does not block it; the process survives
  // only because the other thread inherited the mask.
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = watched->received();
    if (!seen) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  done.count_down();
  other.join();
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace varn_ui::launch
