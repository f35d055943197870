#include "remote/rfb/vnc_session.hpp"

#include <system_error>
#include <thread>

#include "platform/base/environment.hpp"
#include "remote/rfb/session_thread.hpp"

namespace remote::rfb {

VncConnectParams VncConnectParams::with_password_from_environment(std::string host, std::uint16_t port) {
  return {std::move(host), port, varn_base::env::text(kVncPasswordVariable)};
}

std::expected<VncSession, std::string> VncSession::start(VncConnectParams params) {
  auto [sender, receiver] = varn_base::make_channel<VncInput>(kVncInputQueueCapacity);
  auto shared = std::make_shared<VncSessionShared>();
  try {
    std::thread(run_session_thread, std::move(params), std::move(receiver), shared).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
  return VncSession(std::move(sender), std::move(shared));
}

std::expected<void, std::string> VncSession::send_input(VncInput input) {
  auto sent = input_.try_send(std::move(input));
  if (sent) {
    return {};
  }
  return std::unexpected(sent.error() == varn_base::SendError::full ? kInputBusyText : kInputClosedText);
}

std::optional<FramebufferSnapshot> VncSession::take_frame(std::optional<std::uint64_t>& last_seen) const {
  return shared_->frame.update(
      [&](const std::optional<FramebufferSnapshot>& slot) -> std::optional<FramebufferSnapshot> {
        if (!slot || (last_seen && *last_seen == slot->generation)) {
          return std::nullopt;
        }
        last_seen = slot->generation;
        return slot;
      });
}

std::optional<FramebufferSize> VncSession::framebuffer_size() const {
  return shared_->frame.update(
      [](const std::optional<FramebufferSnapshot>& slot) -> std::optional<FramebufferSize> {
        if (!slot) {
          return std::nullopt;
        }
        return FramebufferSize{slot->width, slot->height};
      });
}

}  // namespace remote::rfb
