#pragma once
// The meeting point of an application and the device fabric. The application offers a port; on
// every turn of the UI loop the toolkit takes the port's queued requests (all at once, in queue
// order) to the fabric, then hands the fabric's new events to the port one at a time. Both
// sides run on the UI thread and never block.
#include <vector>

#include "platform/ui/fabric/device_request.hpp"
#include "platform/ui/fabric/device_session_event.hpp"

namespace varn_ui::fabric {

class DeviceSessionPort {
 public:
  virtual ~DeviceSessionPort() = default;
  virtual std::vector<DeviceRequest> take_requests() = 0;
  virtual void deliver(const DeviceSessionEvent& event) = 0;
};

// What carries the sessions: the real fabric in the host runtime, or the loopback fabric.
class DeviceFabric {
 public:
  virtual ~DeviceFabric() = default;
  virtual void submit(DeviceRequest request) = 0;
  // Events that arrived since the last call, oldest first; never waits.
  virtual std::vector<DeviceSessionEvent> take_events() = 0;
};

// One turn of the UI loop: requests to the fabric first, then events to the application.
void exchange(DeviceFabric& fabric, DeviceSessionPort& port);

}  // namespace varn_ui::fabric
