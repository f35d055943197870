/*
 * Checks that a secret seed yields the expected public key and that an id survives the trip to
 * text and back. The accepted text form is exactly 64 lower-case hexadecimal characters that also
 * encode an acceptable curve point, so parsing can fail on length, on alphabet or on the point
 * itself.
 */
#include "platform/identity/endpoint_id.hpp"

#include <gtest/gtest.h>

#include <random>

namespace varn_identity {
namespace {

// RFC 8032, section 7.1, test 1.
constexpr EndpointId::SecretSeed kRfcSeed = {0x9d, 0x61, 0xb1, 0x9d, 0xef, 0xfd, 0x5a, 0x60, 0xba, 0x84, 0x4a,
                                             0xf4, 0x92, 0xec, 0x2c, 0xc4, 0x44, 0x49, 0xc5, 0x69, 0x7b, 0x32,
                                             0x69, 0x19, 0x70, 0x3b, 0xac, 0x03, 0x1c, 0xae, 0x7f, 0x60};
constexpr const char* kRfcPublic = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

TEST(EndpointId, PublicKeyOfASeedMatchesTheRfcVector) {
  EXPECT_EQ(EndpointId::from_secret_seed(kRfcSeed).to_string(), kRfcPublic);
}

TEST(EndpointId, ParsesItsOwnTextForm) {
  const auto id = EndpointId::parse(kRfcPublic);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->to_string(), kRfcPublic);
  // The text lists bytes in storage order, so the leading pair "d7" is byte 0.
  EXPECT_EQ(id->bytes()[0], 0xd7);
  EXPECT_EQ(*id, EndpointId::from_secret_seed(kRfcSeed));
}

TEST(EndpointId, RandomKeysRoundTripThroughText) {
  // The fixed generator seed gives the same 50 keys on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 50; ++i) {
    EndpointId::SecretSeed seed;
    for (auto& byte : seed)
      byte = static_cast<std::uint8_t>(random());
    const auto id = EndpointId::from_secret_seed(seed);
    EXPECT_EQ(EndpointId::parse(id.to_string()), id);
  }
}

TEST(EndpointId, RejectsEveryOtherText) {
  const std::string valid = kRfcPublic;
  std::string upper = valid;
  for (auto& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string text;
    const char* why;
  };
  // Apart from the three length cases, each text keeps 64 characters, so length cannot be the
  // reason for refusal. The last three are well-formed hexadecimal and reach the point check; the
  // final one encodes 2^255-1, which is not below the field prime 2^255-19.
  const Case cases[] = {
      {"", "empty"},
      {valid.substr(0, 63), "63 characters"},
      {valid + "0", "65 characters"},
      {upper, "upper case"},
      {" " + valid.substr(1), "leading space"},
      {valid.substr(0, 62) + "g0", "not hexadecimal"},
      {"0x" + valid.substr(2), "prefixed"},
      {std::string(64, '0'), "a small-order point"},
      {"01" + std::string(62, '0'), "the identity point"},
      {std::string(62, 'f') + "7f", "a non-canonical encoding"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(EndpointId::parse(c.text)) << c.why;
  }
}

}  // namespace
}  // namespace varn_identity
