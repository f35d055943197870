#pragma once
// The in-process device fabric the program can run with instead of the real one, for
// demonstrations and end-to-end tests: REMOTE_LOOPBACK_DEVICES names the devices it serves as a
// comma-separated list of endpoint ids, each streaming the moving test pattern.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/fabric/loopback_fabric.hpp"

namespace remote::app {

inline constexpr const char* kLoopbackDevicesVariable = "REMOTE_LOOPBACK_DEVICES";

// Every entry must be an endpoint id (64 lower-case hexadecimal characters naming an Ed25519
// key); a list with any other entry is refused whole, so a typo never silently drops a device.
std::expected<std::vector<varn_ui::fabric::LoopbackDevice>, std::string> parse_loopback_devices(std::string_view list);

}  // namespace remote::app
