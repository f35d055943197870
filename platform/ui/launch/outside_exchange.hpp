#pragma once
// What the window loop does on every turn besides input and painting: hand a changed document
// to the application, and move device requests and events between it and the device fabric.
#include "platform/ui/app/app.hpp"
#include "platform/ui/app/document_store.hpp"
#include "platform/ui/fabric/device_session_port.hpp"

namespace varn_ui::launch {

// Either pointer may be null when the launch has no store or no fabric.
void exchange_with_outside(app::App& app, app::DocumentStore* store, fabric::DeviceFabric* devices);

}  // namespace varn_ui::launch
