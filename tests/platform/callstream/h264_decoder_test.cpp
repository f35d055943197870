/*
 * Drives H264Decoder with real streams: encode_pattern renders and encodes frames of a moving test
 * pattern, a decoder turns the bytes back into RGBA pixels, and expect_shows_pattern_frame
 * compares those with the same pattern frame rendered anew. Since H.264 frames may build on
 * earlier ones, the frames of a stream go to one decoder in order, unless a test leaves some out
 * on purpose. Other tests feed damaged input or oversized pictures and then a good keyframe to the
 * same decoder, which must still decode it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/callstream/h264_decoder.hpp"
#include "platform/ui/fabric/h264_encoder.hpp"
#include "platform/ui/fabric/test_pattern.hpp"
#include "tests/platform/ui/fabric/picture_compare.hpp"

namespace varn_callstream::decoder {
namespace {

using Bytes = std::vector<std::uint8_t>;
using varn_ui::fabric::EncoderSettings;
using varn_ui::fabric::H264Encoder;
using varn_ui::fabric::TestPattern;

// Codec tolerance: the mean colour error of a decoded test-pattern frame against its source.
constexpr double codec_tolerance = 6.0;

// Encoded frames of the moving test pattern, frame i showing pattern frame i.
std::vector<Bytes> encode_pattern(std::uint32_t width, std::uint32_t height, int frames,
                                  int keyframe_interval = 30) {
  auto encoder =
      H264Encoder::create({.width = width, .height = height, .keyframe_interval = keyframe_interval});
  EXPECT_TRUE(encoder.has_value()) << encoder.error();
  const TestPattern pattern(width, height);
  std::vector<Bytes> stream;
  for (int i = 0; i < frames; ++i) {
    auto frame = encoder->encode(pattern.render(i));
    EXPECT_TRUE(frame.has_value()) << frame.error();
    stream.push_back(std::move(*frame));
  }
  return stream;
}

H264Decoder make_decoder() {
  auto decoder = H264Decoder::create();
  EXPECT_TRUE(decoder.has_value()) << decoder.error();
  return std::move(*decoder);
}

// A failed ASSERT leaves only this helper, not the calling test, so a loop there goes on to its
// next frame. Size is checked before colour, since comparing pixels means nothing for pictures of
// different shape.
void expect_shows_pattern_frame(const DecodedFrame& picture, const TestPattern& pattern,
                                std::uint64_t index) {
  ASSERT_EQ(picture.width, pattern.width());
  ASSERT_EQ(picture.height, pattern.height());
  ASSERT_EQ(picture.pixels.size(), std::size_t{picture.width} * picture.height * 4) << "rows are not padded";
  EXPECT_TRUE(picture_compare::every_alpha_is_opaque(picture.pixels));
  const double error = picture_compare::mean_colour_error(pattern.render(index), picture.pixels);
  EXPECT_LT(error, codec_tolerance) << "frame " << index;
  // The picture is this frame and not another: elsewhere the square covers other bars.
  const double other_error = picture_compare::mean_colour_error(pattern.render(index + 20), picture.pixels);
  // The two errors are weighed against each other: if this frame is off by 1.5, the one 20 frames
  // later must be off by more than 3.5.
  EXPECT_GT(other_error, error + 2.0) << "frame " << index;
}

TEST(H264Decoder, EveryFrameOfALiveStreamGivesItsPictureAtOnce) {
  const TestPattern pattern(320, 180);
  // An interval of 5 puts keyframes at 0, 5 and 10, so keyframes and the frames predicted from
  // them must both yield their picture in the same decode call, with none held back.
  const auto stream = encode_pattern(320, 180, 12, 5);
  auto decoder = make_decoder();
  for (std::size_t i = 0; i < stream.size(); ++i) {
    auto picture = decoder.decode(stream[i]);
    ASSERT_TRUE(picture.has_value()) << "no picture for frame " << i;
    expect_shows_pattern_frame(*picture, pattern, i);
  }
}

TEST(H264Decoder, RowsComeTopToBottomAndColoursAreRgba) {
  // The left bar is light grey, the second yellow: red and green high, blue low.
  const auto stream = encode_pattern(320, 180, 1);
  auto decoder = make_decoder();
  const auto picture = decoder.decode(stream[0]);
  ASSERT_TRUE(picture.has_value());
  // Pixels take four bytes each in rows without gaps: (60, 5) at width 320 starts at byte (5 * 320
  // + 60) * 4 = 6640.
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    return picture->pixels.data() + (std::size_t{y} * picture->width + x) * 4;
  };
  // Red and blue swapped would give about 0 in the first byte and 191 in the third, so yellow
  // catches a BGRA result; grey could not.
  const std::uint8_t* yellow = pixel(60, 5);
  EXPECT_NEAR(yellow[0], 191, 8);
  EXPECT_NEAR(yellow[1], 191, 8);
  EXPECT_NEAR(yellow[2], 0, 12);
  // The orange square sits in the middle rows at frame 0, from x = 0.
  const TestPattern pattern(320, 180);
  const std::uint8_t* square =
      pixel(pattern.square_side() / 2, pattern.square_top() + pattern.square_side() / 2);
  EXPECT_NEAR(square[0], 255, 8);
  EXPECT_NEAR(square[1], 128, 8);
  EXPECT_NEAR(square[2], 0, 12);
  const std::uint8_t* above_square = pixel(pattern.square_side() / 2, 2);
  EXPECT_NEAR(above_square[2], 191, 8) << "the top rows show the grey bar, not the square";
}

TEST(H264Decoder, FollowsAResolutionChangeInMidStream) {
  const auto large = encode_pattern(320, 180, 3);
  const auto small = encode_pattern(160, 96, 3);
  const auto back = encode_pattern(320, 180, 2);
  // One decoder takes all three streams, so sizes shrink and then grow again. 180 is not a
  // multiple of the 16-pixel macroblock, so those pictures are coded with 192 rows and cropped,
  // while 160 x 96 needs no cropping.
  auto decoder = make_decoder();
  for (std::size_t i = 0; i < large.size(); ++i) {
    auto picture = decoder.decode(large[i]);
    ASSERT_TRUE(picture);
    expect_shows_pattern_frame(*picture, TestPattern(320, 180), i);
  }
  for (std::size_t i = 0; i < small.size(); ++i) {
    auto picture = decoder.decode(small[i]);
    ASSERT_TRUE(picture);
    expect_shows_pattern_frame(*picture, TestPattern(160, 96), i);
  }
  for (std::size_t i = 0; i < back.size(); ++i) {
    auto picture = decoder.decode(back[i]);
    ASSERT_TRUE(picture);
    expect_shows_pattern_frame(*picture, TestPattern(320, 180), i);
  }
}

TEST(H264Decoder, FramesBeforeTheFirstKeyframeGiveNoPicture) {
  const auto stream = encode_pattern(320, 180, 8, 4);  // keyframes at 0 and 4
  auto decoder = make_decoder();
  // Starting at frame 1 leaves out the keyframe and its parameter sets; frames 1 to 3 cannot stand
  // without it.
  for (int i = 1; i < 4; ++i) {
    EXPECT_FALSE(decoder.decode(stream[i]).has_value()) << "frame " << i << " has no reference yet";
  }
  auto picture = decoder.decode(stream[4]);
  ASSERT_TRUE(picture.has_value()) << "the next keyframe starts the pictures";
  expect_shows_pattern_frame(*picture, TestPattern(320, 180), 4);
}

// The name is more than a trace label: InputWithoutAnyPictureDataGivesNoPicture skips two entries
// by their exact name, so rename those in both places.
struct BadInput {
  std::string name;
  Bytes bytes;
};

std::vector<BadInput> bad_inputs() {
  std::mt19937 random(7);
  Bytes noise(4096);
  for (auto& byte : noise)
    byte = static_cast<std::uint8_t>(random());
  Bytes start_codes_and_noise;
  for (int i = 0; i < 64; ++i) {
    // Header bytes run 1, 5, 9 up to 253 and so fit a byte; their low five bits, the NAL unit
    // type, take eight different values. The noise behind them comes in slices of 16, using 1024
    // of the 4096 bytes.
    start_codes_and_noise.insert(start_codes_and_noise.end(),
                                 {0, 0, 0, 1, static_cast<std::uint8_t>(i * 4 + 1)});
    start_codes_and_noise.insert(start_codes_and_noise.end(), noise.begin() + i * 16,
                                 noise.begin() + i * 16 + 16);
  }
  const auto stream = encode_pattern(320, 180, 2);
  Bytes cut_keyframe(stream[0].begin(), stream[0].begin() + 40);  // parameter sets and a sliver
  // The offsets 24, 40 and 60 depend on what the encoder puts at the start of a keyframe; if its
  // headers change length, these entries no longer hold what their names say.
  Bytes headers_only(stream[0].begin(), stream[0].begin() + 24);
  Bytes corrupted_keyframe = stream[0];
  // The first 60 bytes stay whole so that the damage falls behind the headers. XOR with a nonzero
  // value changes each byte it touches.
  for (std::size_t i = 60; i < corrupted_keyframe.size(); i += 7)
    corrupted_keyframe[i] ^= 0x5a;
  return {
      {"empty", {}},
      {"one zero byte", {0}},
      {"a lone start code", {0, 0, 0, 1}},
      {"noise", noise},
      {"start codes between noise", start_codes_and_noise},
      {"keyframe cut after 40 bytes", cut_keyframe},
      {"parameter sets only", headers_only},
      {"keyframe with flipped bits", corrupted_keyframe},
  };
}

TEST(H264Decoder, BadInputNeverCrashesAndTheNextKeyframeDecodes) {
  const TestPattern pattern(320, 180);
  const auto stream = encode_pattern(320, 180, 1);
  for (const auto& input : bad_inputs()) {
    SCOPED_TRACE(input.name);
    auto decoder = make_decoder();
    for (int repeat = 0; repeat < 3; ++repeat) {
      const auto picture = decoder.decode(input.bytes);
      if (picture) {
        // Concealment may still show something, but always a well-formed picture.
        EXPECT_EQ(picture->pixels.size(), std::size_t{picture->width} * picture->height * 4);
      }
    }
    auto picture = decoder.decode(stream[0]);
    ASSERT_TRUE(picture.has_value());
    expect_shows_pattern_frame(*picture, pattern, 0);
  }
}

TEST(H264Decoder, InputWithoutAnyPictureDataGivesNoPicture) {
  // A single decoder takes the inputs in turn, so what one leaves behind must not let the next
  // produce a picture.
  auto decoder = make_decoder();
  for (const auto& input : bad_inputs()) {
    if (input.name == "keyframe with flipped bits" || input.name == "keyframe cut after 40 bytes") {
      continue;  // these hold slice data that concealment may still turn into a picture
    }
    EXPECT_FALSE(decoder.decode(input.bytes).has_value()) << input.name;
  }
}

// Pictures are bounded like the VNC framebuffer: at most 16,777,216 pixels. One pixel row
// more is refused before decoding, with a text that says so; the limit itself decodes.
TEST(H264Decoder, PicturesOverSixteenMegapixelsAreRefused) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool decodes;
  };
  // 4096 x 4096 is 16,777,216 pixels, exactly the limit; 4112 x 4096 is 16,842,752, which is
  // 65,536 too many.
  const Case cases[] = {{4096, 4096, true}, {4112, 4096, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const auto stream = encode_pattern(c.width, c.height, 1);
    auto decoder = make_decoder();
    const auto picture = decoder.decode(stream[0]);
    EXPECT_EQ(picture.has_value(), c.decodes);
    if (c.decodes) {
      EXPECT_EQ(decoder.refusal(), std::nullopt);
      ASSERT_TRUE(picture);
      EXPECT_EQ(picture->width, c.width);
    } else {
      EXPECT_EQ(decoder.refusal(), "H.264 picture of 4112 \u00d7 4096 pixels exceeds the limit of 16,777,216 pixels");
    }
  }
  // A refusal must not stick: the same decoder goes on to a 64 x 64 stream, and refusal() is empty
  // again once that decodes.
  auto decoder = make_decoder();
  EXPECT_FALSE(decoder.decode(encode_pattern(4112, 4096, 1)[0]));
  EXPECT_TRUE(decoder.refusal());
  EXPECT_TRUE(decoder.decode(encode_pattern(64, 64, 1)[0])) << "a later stream of sane size decodes";
  EXPECT_EQ(decoder.refusal(), std::nullopt);
}

}  // namespace
}  // namespace varn_callstream::decoder
