#include "platform/callstream/av_library.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/callstream/h264_decoder.hpp"

namespace {

bool mapped_into_this_process(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(library) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Its own process (gtest_discover_tests runs each test alone), so no earlier test has loaded the
// codec libraries yet.
TEST(CodecLibraries, AreLoadedByTheFirstDecoderNotAtStart) {
  ASSERT_FALSE(mapped_into_this_process("libavcodec.so")) << "libavcodec is linked at start-up again";
  ASSERT_FALSE(mapped_into_this_process("libswscale.so"));

  auto decoder = varn_callstream::decoder::H264Decoder::create();
  ASSERT_TRUE(decoder.has_value()) << decoder.error();
  EXPECT_TRUE(mapped_into_this_process("libavcodec.so"));
  EXPECT_TRUE(mapped_into_this_process("libswscale.so"));

  const auto first = varn_callstream::av::load_library();
  const auto second = varn_callstream::av::load_library();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);  // loaded once for the whole run
}

}  // namespace
