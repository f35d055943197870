#include "remote/device/decode_thread.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <thread>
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

void name_current_thread(std::string_view name) {
  // Linux keeps at most 15 characters of a thread name.
  const std::string kept(name.substr(0, 15));
  pthread_setname_np(pthread_self(), kept.c_str());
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

std::expected<void, std::string> start_detached_thread(std::string_view name, ThreadBody body) {
  try {
    std::thread thread([name = std::string(name), body = std::move(body)]() mutable {
      name_current_thread(name);
      body();
    });
    thread.detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

}  // namespace remote::device
