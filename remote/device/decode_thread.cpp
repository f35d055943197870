#include "remote/device/decode_thread.hpp"

#include <exception>
#include <utility>

namespace remote::device {
namespace {

void decode_until_closed(varn_base::Receiver<WakeToken>& wake, DecodeShared& shared, FrameDecoder& decoder) {
  while (wake.receive()) {
    auto frame = shared.pending_frame.take();
    if (!frame) {
      continue;  // a token for a frame already taken with an earlier one
    }
    if (auto picture = decoder.decode(*frame)) {
      shared.decoded_frame.put(std::move(*picture));
    }
  }
}

}  // namespace

void run_decode_loop(varn_base::Receiver<WakeToken> wake, std::shared_ptr<DecodeShared> shared,
                     const FrameDecoderFactory& make_decoder) {
  try {
    if (auto decoder = make_decoder(); decoder && *decoder) {
      decode_until_closed(wake, *shared, **decoder);
    }
  } catch (const std::exception&) {
    // Out of memory in a decode: the session sees its decoder gone, as it would for a crash.
  }
  // Queue and decoder are gone before the flag says so, so nobody waits on a dead thread.
  { auto closing = std::move(wake); }
  shared->decoder_running.store(false);
}

}  // namespace remote::device
