/*
 * Exercises exchange_with_outside with in-memory fakes for the store, the device port and the
 * fabric. A call hands a changed document to the application, moves the port's requests to the
 * fabric and moves the fabric's events back to the port. The fakes empty their queues or flags
 * when read, so a repeated call shows whether something is passed on twice. The store and the
 * fabric may each be null, and the application may have no port.
 */
#include "platform/ui/launch/outside_exchange.hpp"

#include <gtest/gtest.h>

#include "platform/doc/document.hpp"

namespace varn_ui::launch {
namespace {

// A store whose change flag the test sets by hand. Actor byte 7 identifies its document once it
// reaches PortApp.
class CountingStore final : public app::DocumentStore {
 public:
  varn_doc::Document& document() override { return document_; }
  // Reading the flag also clears it, so one change is reported to one caller.
  bool take_change() override { return std::exchange(changed, false); }
  bool changed = false;

 private:
  varn_doc::Document document_{varn_doc::ActorId{7}};
};

// The test fills requests as if the application had asked for something, and reads delivered to
// see what came back.
class QueuePort final : public fabric::DeviceSessionPort {
 public:
  std::vector<fabric::DeviceRequest> take_requests() override { return std::exchange(requests, {}); }
  void deliver(const fabric::DeviceSessionEvent& event) override { delivered.push_back(event); }
  std::vector<fabric::DeviceRequest> requests;
  std::vector<fabric::DeviceSessionEvent> delivered;
};

class RecordingFabric final : public fabric::DeviceFabric {
 public:
  void submit(fabric::DeviceRequest request) override { submitted.push_back(std::move(request)); }
  std::vector<fabric::DeviceSessionEvent> take_events() override { return std::exchange(events, {}); }
  std::vector<fabric::DeviceRequest> submitted;
  std::vector<fabric::DeviceSessionEvent> events;
};

// Records which documents arrive, and can hide its port through with_port to act as an application
// that uses no devices.
class PortApp final : public app::App {
 public:
  void on_document_changed(varn_doc::Document& document) override {
    documents.push_back(document.actor_id()[0]);
  }
  fabric::DeviceSessionPort* device_session_port() override { return with_port ? &port : nullptr; }
  std::vector<std::uint8_t> documents;  // first actor byte of each document handed over
  QueuePort port;
  bool with_port = true;
};

TEST(OutsideExchange, HandsTheDocumentOverOnlyWhenItChanged) {
  PortApp app;
  CountingStore store;
  exchange_with_outside(app, &store, nullptr);
  EXPECT_TRUE(app.documents.empty());
  store.changed = true;
  // Two calls follow a single change: the first takes the flag, the second finds it cleared, so
  // the list holds one 7 and not two.
  exchange_with_outside(app, &store, nullptr);
  exchange_with_outside(app, &store, nullptr);
  EXPECT_EQ(app.documents, (std::vector<std::uint8_t>{7}));
  exchange_with_outside(app, nullptr, nullptr);  // no store: nothing to do, no crash
}

TEST(OutsideExchange, MovesRequestsToTheFabricAndEventsToThePort) {
  PortApp app;
  RecordingFabric devices;
  // The order counts: the open request for session 3 has to reach the fabric before the close
  // request for the same session.
  app.port.requests.push_back(fabric::OpenDeviceSession{{}, 3});
  app.port.requests.push_back(fabric::CloseDeviceSession{3});
  devices.events.push_back(fabric::DeviceSessionEvent{3, fabric::SessionConnecting{}});
  exchange_with_outside(app, nullptr, &devices);
  ASSERT_EQ(devices.submitted.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<fabric::OpenDeviceSession>(devices.submitted[0]));
  EXPECT_TRUE(std::holds_alternative<fabric::CloseDeviceSession>(devices.submitted[1]));
  ASSERT_EQ(app.port.delivered.size(), 1u);
  EXPECT_EQ(app.port.delivered[0].session_id, 3u);

  // An application without a port leaves the fabric's events where they are.
  app.with_port = false;
  devices.events.push_back(fabric::DeviceSessionEvent{4, fabric::SessionConnecting{}});
  exchange_with_outside(app, nullptr, &devices);
  EXPECT_EQ(devices.events.size(), 1u);
}

}  // namespace
}  // namespace varn_ui::launch
