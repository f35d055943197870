#pragma once
// The body of the "remote-vnc" thread: connect, handshake, then alternate between queued
// commands (input, quality, resize, clipboard) and server messages until the handle is dropped or an error ends the connection. The setup
// (TCP connect through the handshake) is bounded by `limits`; a dropped handle is noticed
// within a tenth of a second in every state.
#include <memory>

#include "platform/base/channel.hpp"
#include "platform/base/connection_watch.hpp"
#include "remote/rfb/vnc_input.hpp"
#include "remote/rfb/vnc_session.hpp"

namespace remote::rfb {

void run_session_thread(VncConnectParams params, varn_base::SetupLimits limits,
                        varn_base::Receiver<SessionCommand> input, std::shared_ptr<VncSessionShared> shared);

}  // namespace remote::rfb
