/*
 * Requests that the port queues while handling a delivered event wait for the next call, as
 * take_requests has already run.
 */
#include "platform/ui/fabric/device_session_port.hpp"

#include <utility>

namespace varn_ui::fabric {

void exchange(DeviceFabric& fabric, DeviceSessionPort& port) {
  for (auto& request : port.take_requests()) {
    fabric.submit(std::move(request));
  }
  for (const auto& event : fabric.take_events()) {
    port.deliver(event);
  }
}

}  // namespace varn_ui::fabric
