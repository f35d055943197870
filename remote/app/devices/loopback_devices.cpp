/*
 * Splits a comma-separated list into endpoint ids and stops at the first entry that does not
 * parse, dropping the devices gathered so far.
 */
#include "remote/app/devices/loopback_devices.hpp"

#include "platform/identity/endpoint_id.hpp"

namespace remote::app {

std::expected<std::vector<varn_ui::fabric::LoopbackDevice>, std::string> parse_loopback_devices(std::string_view list) {
  std::vector<varn_ui::fabric::LoopbackDevice> devices;
  while (true) {
    const std::size_t comma = list.find(',');
    // Without a comma, substr takes the whole rest; "a," leaves an empty last entry, which is
    // parsed too.
    const std::string_view entry = list.substr(0, comma);
    const auto endpoint = varn_identity::EndpointId::parse(entry);
    if (!endpoint) {
      return std::unexpected("not an endpoint id: \"" + std::string(entry.substr(0, 80)) + "\"");
    }
    devices.push_back(varn_ui::fabric::LoopbackDevice{.endpoint = endpoint->bytes()});
    if (comma == std::string_view::npos) {
      return devices;
    }
    list.remove_prefix(comma + 1);
  }
}

}  // namespace remote::app
