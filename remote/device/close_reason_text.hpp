#pragma once
// The text a session shows when the fabric closes it.
#include <string>

#include "platform/ui/fabric/device_session_event.hpp"

namespace remote::device {

std::string close_reason_text(const varn_ui::fabric::CloseReason& reason);

}  // namespace remote::device
