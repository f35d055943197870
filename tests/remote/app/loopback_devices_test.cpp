/*
 * Checks how a comma-separated list of endpoint texts is turned into devices. Endpoint texts are
 * derived from fixed seeds, so each run uses the same valid input. One test compares the parsed
 * bytes in list order; the other spoils a valid text in several ways and expects an error that
 * quotes the offending entry.
 */
#include "remote/app/devices/loopback_devices.hpp"

#include <gtest/gtest.h>

#include "platform/identity/endpoint_id.hpp"

namespace {

using remote::app::parse_loopback_devices;

std::string endpoint_text(std::uint8_t seed_byte) {
  varn_identity::EndpointId::SecretSeed seed{};
  seed.fill(seed_byte);
  return varn_identity::EndpointId::from_secret_seed(seed).to_string();
}

TEST(LoopbackDevices, EveryListedEndpointBecomesADeviceInOrder) {
  const std::string first = endpoint_text(1);
  const std::string second = endpoint_text(2);
  const auto devices = parse_loopback_devices(first + "," + second);
  ASSERT_TRUE(devices.has_value()) << devices.error();
  ASSERT_EQ(devices->size(), 2u);
  EXPECT_EQ((*devices)[0].endpoint, varn_identity::EndpointId::parse(first)->bytes());
  EXPECT_EQ((*devices)[1].endpoint, varn_identity::EndpointId::parse(second)->bytes());
}

// One bad entry fails the whole list, even beside a good one. Empty entries, spaces and upper case
// are refused.
TEST(LoopbackDevices, AListWithAnyEntryThatIsNotAnEndpointIsRefusedWhole) {
  const std::string good = endpoint_text(3);
  std::string upper = good;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  const struct {
    std::string list;
    std::string named;
  } cases[] = {
      {"", "\"\""},
      {good + ",", "\"\""},
      {"," + good, "\"\""},
      {good + ", " + good, "\" " + good.substr(0, 79) + "\""},
      {upper, upper.substr(0, 80)},
      {good.substr(1), good.substr(1, 80)},
      {good + "0", (good + "0").substr(0, 80)},
  };
  for (const auto& c : cases) {
    const auto devices = parse_loopback_devices(c.list);
    ASSERT_FALSE(devices.has_value()) << c.list;
    EXPECT_NE(devices.error().find(c.named), std::string::npos) << devices.error();
  }
}

}  // namespace
