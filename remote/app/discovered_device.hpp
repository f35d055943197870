#pragma once
// A device of the user's that the device fabric has seen, offered for quick entry into the form.
// Devices are not stored in the document.
#include <string>

namespace remote::app {

struct DiscoveredDevice {
  std::string name;
  std::string endpoint_id;  // the device's endpoint id in text form
  bool online = false;
  friend bool operator==(const DiscoveredDevice&, const DiscoveredDevice&) = default;
};

}  // namespace remote::app
