#pragma once
// The sample start (VARN_REMOTE_SAMPLE=1): eight profiles and four discovered devices, so every
// page, row style, kind and presence can be seen without real machines. The devices' endpoint
// ids come from four fixed demonstration keys; those keys authenticate nothing.
#include <vector>

#include "remote/app/discovered_device.hpp"
#include "remote/doc/connection_profile.hpp"

namespace remote::app {

// Every call gives the profiles new random ids.
std::vector<doc::ConnectionProfile> sample_connections();
std::vector<DiscoveredDevice> sample_devices();

}  // namespace remote::app
