/*
 * Passes one value between two threads through a shared, mutex-guarded state that each half keeps
 * alive. The sender settles the state by answering or by going away, and either one wakes a
 * waiting receiver. The receiver marks itself gone, which lets the sender learn that an answer
 * would be wasted.
 */
#pragma once
// A one-shot reply: make_reply<T>() gives a ReplySender that answers at most once (send()
// consumes it) and a ReplyReceiver that sees the value, or "sender gone" when the sender was
// destroyed unanswered. Unbounded: answering never waits.
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace varn_base {

enum class ReplyError { pending, sender_gone };

template <class T>
class ReplySender;
template <class T>
class ReplyReceiver;
template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply();

namespace detail {

template <class T>
struct ReplyState {
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<T> value;
  // Set on both paths, so it is the one condition waiters need; whether `value` is filled tells
  // the two apart.
  bool sender_done = false;  // answered or destroyed
  bool receiver_alive = true;
};

}  // namespace detail

template <class T>
class ReplySender {
 public:
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    if (this != &other) {
      // The old reply is settled first, or its receiver would wait forever for a sender that no
      // longer exists.
      abandon();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { abandon(); }

  // Answers; false when the receiver is already gone (the value is then dropped).
  bool send(T value) && {
    // Emptying state_ makes the later abandon() do nothing. The local pointer is declared before
    // the lock, so the mutex is released before the state can be freed.
    auto state = std::move(state_);
    std::lock_guard lock(state->mutex);
    state->sender_done = true;
    if (!state->receiver_alive) {
      return false;
    }
    state->value.emplace(std::move(value));
    state->settled.notify_all();
    return true;
  }

  // Needs a sender that still holds its state, so not one that was moved from or has answered.
  bool receiver_gone() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply();
  explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

  void abandon() {
    // Null after a move or a send().
    if (!state_) {
      return;
    }
    std::lock_guard lock(state_->mutex);
    state_->sender_done = true;
    state_->settled.notify_all();
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&& other) noexcept {
    if (this != &other) {
      detach();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ReplyReceiver(const ReplyReceiver&) = delete;
  ReplyReceiver& operator=(const ReplyReceiver&) = delete;
  ~ReplyReceiver() { detach(); }

  // Never waits. After the value has been taken once, later calls answer sender_gone.
  std::expected<T, ReplyError> try_receive() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }

  // Waits until answered or abandoned.
  std::expected<T, ReplyError> receive() {
    std::unique_lock lock(state_->mutex);
    // The predicate covers an answer that came before the wait began, as well as spurious wakeups.
    state_->settled.wait(lock, [&] { return state_->sender_done; });
    return take_locked();
  }

  template <class Rep, class Period>
  std::expected<T, ReplyError> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    // The result of the wait is not needed: on a timeout take_locked() finds neither a value nor a
    // finished sender and answers `pending`.
    state_->settled.wait_for(lock, timeout, [&] { return state_->sender_done; });
    return take_locked();
  }

 private:
  template <class U>
  friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply();
  explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> state) : state_(std::move(state)) {}

  std::expected<T, ReplyError> take_locked() {
    // The value is looked at before sender_done, which is also true after an answer. Call with the
    // mutex held.
    if (state_->value) {
      T value = std::move(*state_->value);
      state_->value.reset();
      return value;
    }
    return std::unexpected(state_->sender_done ? ReplyError::sender_gone : ReplyError::pending);
  }

  void detach() {
    // A moved-from receiver has nothing to mark.
    if (!state_) {
      return;
    }
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply() {
  auto state = std::make_shared<detail::ReplyState<T>>();
  return {ReplySender<T>(state), ReplyReceiver<T>(state)};
}

}  // namespace varn_base
