/*
 * Checks that one exchange call carries the queued requests from a port to a fabric and the
 * waiting events back, each in order. RecordingFabric and QueuePort stand on the two sides and log
 * what reaches them, so a second call shows that both sources were emptied.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/fabric/device_session_port.hpp"

namespace varn_ui::fabric {
namespace {

struct RecordingFabric final : DeviceFabric {
  void submit(DeviceRequest request) override { submitted.push_back(std::move(request)); }
  // Taking leaves an empty vector behind, so a later exchange cannot deliver the same events
  // again.
  std::vector<DeviceSessionEvent> take_events() override { return std::exchange(waiting, {}); }
  std::vector<DeviceRequest> submitted;
  std::vector<DeviceSessionEvent> waiting;
};

struct QueuePort final : DeviceSessionPort {
  std::vector<DeviceRequest> take_requests() override { return queue.take_all(); }
  void deliver(const DeviceSessionEvent& event) override { delivered.push_back(event); }
  DeviceRequestQueue queue;
  std::vector<DeviceSessionEvent> delivered;
};

TEST(DeviceExchange, RequestsGoOutInQueueOrderAndEventsComeInOneAtATime) {
  RecordingFabric fabric;
  QueuePort port;
  EndpointKey key{};
  key[0] = 7;
  port.queue.push(OpenDeviceSession{key, 3});
  port.queue.push(SendDeviceInput{KeyInput{true, 30, 0}, 3});
  port.queue.push(CloseDeviceSession{3});
  fabric.waiting = {{3, SessionConnecting{}}, {3, SessionStarted{10, 20}}};

  exchange(fabric, port);

  EXPECT_EQ(fabric.submitted,
            (std::vector<DeviceRequest>{OpenDeviceSession{key, 3}, SendDeviceInput{KeyInput{true, 30, 0}, 3},
                                        CloseDeviceSession{3}}));
  EXPECT_TRUE(port.queue.empty()) << "the toolkit takes all requests at once";
  EXPECT_EQ(port.delivered,
            (std::vector<DeviceSessionEvent>{{3, SessionConnecting{}}, {3, SessionStarted{10, 20}}}));

  // Nothing was queued or set waiting since the first call, so the logs must stay at three
  // requests and two events.
  exchange(fabric, port);
  EXPECT_EQ(fabric.submitted.size(), 3u) << "nothing is sent twice";
  EXPECT_EQ(port.delivered.size(), 2u);
}

}  // namespace
}  // namespace varn_ui::fabric
