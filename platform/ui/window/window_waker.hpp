#pragma once
// Wakes the window's event loop from any thread: a thread with news for the window (a session's
// output) calls the waker, and the loop's wait for events returns at once instead of at its
// timeout. Wakes coalesce: while one is posted and not yet taken, further calls post nothing.
// Once the window is gone a waker does nothing, so threads that outlive it may keep calling.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace varn_ui::window {

class WindowWaker {
 public:
  WindowWaker();
  // The window's side: after this no waker posts again (before the event system shuts down).
  ~WindowWaker();
  WindowWaker(const WindowWaker&) = delete;
  WindowWaker& operator=(const WindowWaker&) = delete;

  // A callable for other threads; it keeps only the shared state alive, not the window.
  std::function<void()> waker() const;
  // The loop took a wake event: the next call posts again.
  void taken() const;
  // The SDL event type of wake events (registered once per process).
  std::uint32_t event_type() const { return state_->event_type; }

 private:
  struct State {
    std::mutex mutex;
    bool window_open = true;
    std::atomic<bool> posted{false};
    std::uint32_t event_type = 0;
    void wake();
  };
  std::shared_ptr<State> state_;
};

}  // namespace varn_ui::window
