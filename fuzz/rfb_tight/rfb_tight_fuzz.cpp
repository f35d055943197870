// Tight rectangles from arbitrary bytes (see rectangle_fuzz.hpp for the input layout).
#include "fuzz/rfb_decoder_common/rectangle_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return rfb_fuzz::fuzz_rectangles(remote::rfb::kEncodingTight, data, size, remote::rfb::decode_tight);
}
