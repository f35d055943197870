#pragma once
// The requests an application queues for the device fabric, and the queue the toolkit empties.
// Both live on the UI thread only.
#include <array>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "platform/ui/fabric/device_input.hpp"

namespace varn_ui::fabric {

// The 32 bytes of a device's Ed25519 public key.
using EndpointKey = std::array<std::uint8_t, 32>;

struct OpenDeviceSession {
  EndpointKey endpoint{};
  std::uint64_t session_id = 0;
  friend bool operator==(const OpenDeviceSession&, const OpenDeviceSession&) = default;
};

struct SendDeviceInput {
  DeviceInput input;
  std::uint64_t session_id = 0;
  friend bool operator==(const SendDeviceInput&, const SendDeviceInput&) = default;
};

struct CloseDeviceSession {
  std::uint64_t session_id = 0;
  friend bool operator==(const CloseDeviceSession&, const CloseDeviceSession&) = default;
};

using DeviceRequest = std::variant<OpenDeviceSession, SendDeviceInput, CloseDeviceSession>;

class DeviceRequestQueue {
 public:
  void push(DeviceRequest request) { requests_.push_back(std::move(request)); }

  // Everything queued, in the order queued; the queue is empty afterwards.
  std::vector<DeviceRequest> take_all() { return std::exchange(requests_, {}); }

  bool empty() const { return requests_.empty(); }

 private:
  std::vector<DeviceRequest> requests_;
};

}  // namespace varn_ui::fabric
