// The window's waker in a real window under Xvfb: a call from another thread ends the loop's
// wait at once, calls coalesce into one wake until the loop takes it, and a waker kept past the
// window does nothing.
#include "platform/ui/window/sdl_window.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/scoped_environment.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class WindowWakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto server = test_support::XvfbServer::start();
    ASSERT_TRUE(server) << server.error();
    xvfb_.emplace(std::move(*server));
    display_.emplace("DISPLAY", xvfb_->display());
    auto opened = varn_ui::window::SdlWindow::open({.title = "waker", .logical_width = 200, .logical_height = 100});
    ASSERT_TRUE(opened) << opened.error();
    window_ = std::move(*opened);
    // The window's own first events (exposure, focus) are not what these tests wait for.
    while (!window_->wait_events(0ms).empty()) {
    }
  }

  // How long wait_events(timeout) took, and what it returned.
  std::pair<Clock::duration, std::size_t> timed_wait(std::chrono::milliseconds timeout) {
    const auto start = Clock::now();
    const auto events = window_->wait_events(timeout);
    return {Clock::now() - start, events.size()};
  }

  std::optional<test_support::XvfbServer> xvfb_;
  std::optional<test_support::ScopedEnv> display_;
  std::unique_ptr<varn_ui::window::SdlWindow> window_;
};

TEST_F(WindowWakerTest, AnotherThreadEndsTheWaitAtOnceAndCallsCoalesce) {
  const std::function<void()> wake = window_->waker();
  // A thread wakes the loop while it waits for up to 20 s.
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) {
      wake();
    }
  });
  const auto [waited, events] = timed_wait(20s);
  other.join();
  EXPECT_LT(waited, 5s) << "the wake did not end the wait";
  EXPECT_EQ(events, 0u) << "a wake is no window event";

  // The three calls made one wake, taken above: nothing is left to end the next wait early.
  const auto [idle, none] = timed_wait(300ms);
  EXPECT_GE(idle, 300ms) << "a second wake was posted for calls made before the first was taken";
  EXPECT_EQ(none, 0u);

  // Once taken, the next call wakes again.
  wake();
  EXPECT_LT(timed_wait(20s).first, 5s);
}

TEST_F(WindowWakerTest, AWakerThatOutlivesItsWindowWakesNoOtherWindow) {
  const std::function<void()> old_wake = window_->waker();
  window_.reset();
  old_wake();  // the event system is down: nothing may be posted, nothing may crash
  auto reopened = varn_ui::window::SdlWindow::open({.title = "waker", .logical_width = 200, .logical_height = 100});
  ASSERT_TRUE(reopened) << reopened.error();
  window_ = std::move(*reopened);
  while (!window_->wait_events(0ms).empty()) {
  }
  old_wake();
  EXPECT_GE(timed_wait(300ms).first, 300ms) << "a closed window's waker woke the new one";
  window_->waker()();
  EXPECT_LT(timed_wait(20s).first, 5s) << "the new window's own waker works";
}

}  // namespace
