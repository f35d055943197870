#pragma once
// Stand-ins for the decode thread's decoder and thread start, so tests can see which frames
// were decoded, hold the decoder inside a frame, and start the thread when they choose.
//
// The stand-in decoder reads a frame as [width, height, fill]: a picture of that size filled
// with `fill`; a frame starting with 0 gives no picture.
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "remote/device/decode_thread.hpp"
#include "remote/device/device_relay.hpp"

namespace remote::device::testing {

using Bytes = std::vector<std::uint8_t>;

class DecoderProbe {
 public:
  // While held, a decode waits inside the decoder until release().
  void hold() {
    change([&] { held_ = true; });
  }
  void release() {
    change([&] { held_ = false; });
  }
  void note_decoder_destroyed() {
    change([&] { destroyed_ = true; });
  }

  // Waits (generously) until `condition()` holds, read under the probe's lock.
  template <class Condition>
  bool wait_until(Condition condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return condition(); });
  }
  bool wait_until_decoding() {
    return wait_until([&] { return inside_; });
  }
  bool wait_until_destroyed() {
    return wait_until([&] { return destroyed_; });
  }
  bool wait_until_decoded(std::size_t count) {
    return wait_until([&] { return finished_.size() >= count; });
  }

  std::vector<Bytes> decoded() {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  std::string thread_name() {
    std::lock_guard lock(mutex_);
    return thread_name_;
  }
  bool destroyed() {
    std::lock_guard lock(mutex_);
    return destroyed_;
  }

  FrameDecoderFactory factory(std::shared_ptr<DecoderProbe> self);

 private:
  friend class ProbeDecoder;
  template <class F>
  void change(F f) {
    {
      std::lock_guard lock(mutex_);
      f();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool inside_ = false;
  bool destroyed_ = false;
  std::string thread_name_;
  std::vector<Bytes> finished_;
};

class ProbeDecoder final : public FrameDecoder {
 public:
  explicit ProbeDecoder(std::shared_ptr<DecoderProbe> probe) : probe_(std::move(probe)) {}
  ~ProbeDecoder() override { probe_->note_decoder_destroyed(); }

  std::optional<DecodedFrame> decode(std::span<const std::uint8_t> frame) override {
    {
      std::unique_lock lock(probe_->mutex_);
      probe_->inside_ = true;
      probe_->changed_.notify_all();
      probe_->changed_.wait(lock, [&] { return !probe_->held_; });
      probe_->inside_ = false;
      probe_->finished_.emplace_back(frame.begin(), frame.end());
    }
    probe_->changed_.notify_all();
    if (frame.size() < 3 || frame[0] == 0) {
      return std::nullopt;
    }
    DecodedFrame picture;
    picture.width = frame[0];
    picture.height = frame[1];
    picture.pixels.assign(std::size_t{picture.width} * picture.height * 4, frame[2]);
    return picture;
  }

 private:
  std::shared_ptr<DecoderProbe> probe_;
};

inline FrameDecoderFactory DecoderProbe::factory(std::shared_ptr<DecoderProbe> self) {
  return [self]() -> std::expected<std::unique_ptr<FrameDecoder>, std::string> {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    self->change([&] { self->thread_name_ = name; });
    return std::make_unique<ProbeDecoder>(self);
  };
}

// Keeps the thread body until start(), so events can arrive before the thread first waits.
class GatedStarter {
 public:
  ThreadStarter starter() {
    return [this](std::string_view name, ThreadBody body) -> std::expected<void, std::string> {
      name_ = name;
      body_ = std::move(body);
      return {};
    };
  }
  void start() { ASSERT_TRUE(start_detached_thread(name_, std::move(body_))); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  ThreadBody body_;
};

inline Bytes frame_of(std::uint8_t width, std::uint8_t height, std::uint8_t fill) {
  return {width, height, fill};
}

// Waits for the newest decoded picture to reach the session's slot and takes it.
inline std::optional<DecodedFrame> wait_for_picture(DeviceSession& session) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto picture = session.take_decoded_frame()) {
      return picture;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

}  // namespace remote::device::testing
