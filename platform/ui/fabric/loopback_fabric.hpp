#pragma once
// LoopbackFabric: a device fabric inside the process, for tests, demos and wherever the
// application runs without the real one. Each device it knows streams the moving test pattern
// as real H.264 (libx264), paced in real time on a thread of its own per open session.
//
// For a known endpoint, an open request produces connecting, started (the device's picture
// size) and then one frame event per frame period; a close request ends the stream with a
// closed event ("control closed"). An unknown endpoint is answered with connecting and a closed
// event carrying a free text. Every device input request is recorded, in order.
//
// When the UI does not take events, at most max_waiting_frames frames wait; further frames are
// not even encoded (as a live source drops captures), so the stream stays decodable.
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ui/fabric/device_session_port.hpp"
#include "platform/ui/fabric/event_outbox.hpp"

namespace varn_ui::fabric {

struct LoopbackDevice {
  EndpointKey endpoint{};
  std::uint32_t width = 640;   // even
  std::uint32_t height = 360;  // even
  int frames_per_second = 30;
};

struct RecordedInput {
  std::uint64_t session_id = 0;
  DeviceInput input;
  friend bool operator==(const RecordedInput&, const RecordedInput&) = default;
};

class LoopbackFabric final : public DeviceFabric {
 public:
  static constexpr std::size_t max_waiting_frames = 8;

  explicit LoopbackFabric(std::vector<LoopbackDevice> devices);
  // Stops every stream and waits for its thread: nothing outlives the fabric.
  ~LoopbackFabric() override;
  LoopbackFabric(const LoopbackFabric&) = delete;
  LoopbackFabric& operator=(const LoopbackFabric&) = delete;

  void submit(DeviceRequest request) override;
  std::vector<DeviceSessionEvent> take_events() override;

  const std::vector<RecordedInput>& recorded_input() const { return recorded_input_; }
  std::size_t open_streams() const { return streams_.size(); }

 private:
  void open(const OpenDeviceSession& request);
  void close(std::uint64_t session_id);

  std::vector<LoopbackDevice> devices_;
  std::shared_ptr<EventOutbox> outbox_;
  std::map<std::uint64_t, std::jthread> streams_;
  std::vector<std::jthread> stopping_streams_;
  std::vector<RecordedInput> recorded_input_;
};

}  // namespace varn_ui::fabric
