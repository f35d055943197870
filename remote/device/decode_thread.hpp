#pragma once
// The "remote-varn-decode" thread of a device session and what it shares with the UI thread.
//
// The UI thread puts each new encoded frame into `pending_frame` (dropping one still waiting)
// and offers a token to the wake queue (capacity 1); the thread wakes, takes the newest frame,
// decodes it and puts the picture into `decoded_frame` (dropping one the view has not taken).
// Each slot has its own lock, held only to put or take. When the wake queue closes (the
// session record was dropped) the thread drops its decoder, clears `decoder_running` and ends.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/channel.hpp"
#include "platform/base/detached_thread.hpp"
#include "platform/base/latest_slot.hpp"
#include "remote/device/frame_decoder.hpp"

namespace remote::device {

inline constexpr std::string_view decode_thread_name = "remote-varn-decode";

struct WakeToken {};

struct DecodeShared {
  varn_base::LatestSlot<std::vector<std::uint8_t>> pending_frame;
  varn_base::LatestSlot<DecodedFrame> decoded_frame;
  std::atomic<bool> decoder_running{true};
};

// The thread body. Owns the receiving end of the wake queue until it ends.
void run_decode_loop(varn_base::Receiver<WakeToken> wake, std::shared_ptr<DecodeShared> shared,
                     const FrameDecoderFactory& make_decoder);

// Starts `body` on a new detached thread with the given name; the system's text on failure.
// The application uses varn_base::start_detached_thread; tests put stand-ins here.
using varn_base::start_detached_thread;
using varn_base::ThreadBody;
using ThreadStarter = std::function<std::expected<void, std::string>(std::string_view name, ThreadBody body)>;

}  // namespace remote::device
