/*
 * Tells the application about a changed document before device traffic moves, and skips the device
 * half unless both fabric and port exist.
 */
#include "platform/ui/launch/outside_exchange.hpp"

namespace varn_ui::launch {

void exchange_with_outside(app::App& app, app::DocumentStore* store, fabric::DeviceFabric* devices) {
  if (store != nullptr && store->take_change()) {
    app.on_document_changed(store->document());
  }
  fabric::DeviceSessionPort* port = app.device_session_port();
  if (devices != nullptr && port != nullptr) {
    fabric::exchange(*devices, *port);
  }
}

}  // namespace varn_ui::launch
