#pragma once
// Channel<T>: a bounded multi-producer, single-consumer queue between threads.
//
// make_channel<T>(capacity) returns a Sender (copyable: every copy is one more producer) and a
// Receiver (move-only). The receiver sees "closed" once every sender is gone and the queue is
// drained; senders see "closed" as soon as the receiver is gone, and items still queued are
// destroyed then (so any reply handle inside them reports its sender gone).
//
// Receiver::ready_fd() is an eventfd that is readable while an item waits or the channel has
// closed, so one thread can poll() a socket and the queue together.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/readiness_signal.hpp"

namespace varn_base {

enum class SendError { full, closed };
enum class ReceiveError { empty, closed };

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity);

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(std::size_t capacity) : capacity(std::max<std::size_t>(capacity, 1)) {}

  // Called with the mutex held after every change.
  bool readable() const { return !items.empty() || senders == 0; }
  void refresh_signal() { signal.set(readable()); }

  std::mutex mutex;
  std::condition_variable item_or_close;
  std::condition_variable space_or_close;
  std::deque<T> items;
  const std::size_t capacity;
  std::size_t senders = 1;
  bool receiver_alive = true;
  ReadinessSignal signal;
};

}  // namespace detail

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender& operator=(const Sender& other) {
    if (this != &other) {
      drop();
      state_ = other.state_;
      add_sender();
    }
    return *this;
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { drop(); }

  // Never waits. The item is consumed only on success.
  std::expected<void, SendError> try_send(T&& item) {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) {
      return std::unexpected(SendError::closed);
    }
    if (state_->items.size() >= state_->capacity) {
      return std::unexpected(SendError::full);
    }
    push_locked(std::move(item));
    return {};
  }
  std::expected<void, SendError> try_send(const T& item) { return try_send(T(item)); }

  // Waits while the queue is full; fails with closed once the receiver is gone.
  std::expected<void, SendError> send(T item) {
    std::unique_lock lock(state_->mutex);
    state_->space_or_close.wait(
        lock, [&] { return !state_->receiver_alive || state_->items.size() < state_->capacity; });
    if (!state_->receiver_alive) {
      return std::unexpected(SendError::closed);
    }
    push_locked(std::move(item));
    return {};
  }

  bool receiver_gone() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  void push_locked(T&& item) {
    state_->items.push_back(std::move(item));
    state_->refresh_signal();
    state_->item_or_close.notify_one();
  }
  void add_sender() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void drop() {
    if (!state_) {
      return;
    }
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) {
        state_->refresh_signal();
        state_->item_or_close.notify_all();
      }
    }
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { drop(); }

  // Never waits: an item, empty while senders remain, closed once they are gone and drained.
  std::expected<T, ReceiveError> try_receive() {
    std::lock_guard lock(state_->mutex);
    return pop_locked();
  }

  // Waits for an item; nothing once the channel is closed and drained.
  std::optional<T> receive() {
    std::unique_lock lock(state_->mutex);
    state_->item_or_close.wait(lock, [&] { return state_->readable(); });
    auto item = pop_locked();
    return item ? std::optional<T>(std::move(*item)) : std::nullopt;
  }

  // Waits at most `timeout`; empty when it passed without an item.
  template <class Rep, class Period>
  std::expected<T, ReceiveError> receive_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(state_->mutex);
    state_->item_or_close.wait_for(lock, timeout, [&] { return state_->readable(); });
    return pop_locked();
  }

  // Readable while an item waits or the channel has closed.
  std::expected<int, std::string> ready_fd() {
    std::lock_guard lock(state_->mutex);
    return state_->signal.fd(state_->readable());
  }

  std::size_t queued() const {
    std::lock_guard lock(state_->mutex);
    return state_->items.size();
  }

 private:
  template <class U>
  friend std::pair<Sender<U>, Receiver<U>> make_channel(std::size_t capacity);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  std::expected<T, ReceiveError> pop_locked() {
    if (state_->items.empty()) {
      return std::unexpected(state_->senders == 0 ? ReceiveError::closed : ReceiveError::empty);
    }
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    state_->refresh_signal();
    state_->space_or_close.notify_one();
    return item;
  }

  void drop() {
    if (!state_) {
      return;
    }
    std::deque<T> discarded;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      discarded.swap(state_->items);
      state_->refresh_signal();
      state_->space_or_close.notify_all();
    }
    // Destroyed outside the lock: an item's destructor may touch other channels.
    discarded.clear();
    state_.reset();
  }

  std::shared_ptr<detail::ChannelState<T>> state_;
};

// A capacity of 0 is treated as 1.
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace varn_base
