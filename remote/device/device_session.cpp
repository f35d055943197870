/*
 * Keeps the status and picture size of one device session and exchanges frames with its decode
 * thread. Encoded frames enter through handle_event and are left in a shared slot for the thread;
 * the view later collects the result with take_decoded_frame.
 */
#include "remote/device/device_session.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "remote/device/close_reason_text.hpp"

namespace remote::device {

namespace fabric = varn_ui::fabric;

DeviceSession::DeviceSession(std::uint64_t session_id, varn_base::Sender<WakeToken> wake,
                             std::shared_ptr<DecodeShared> shared)
    : session_id_(session_id), wake_(std::move(wake)), shared_(std::move(shared)) {}

bool DeviceSession::handle_event(const fabric::DeviceSessionEvent& event) {
  if (event.session_id != session_id_) {
    return false;
  }
  std::visit(
      [this](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, fabric::SessionConnecting>) {
          status_ = SessionStatus::connecting();
        } else if constexpr (std::is_same_v<Kind, fabric::SessionStarted>) {
          // The announced size stands until the first decoded picture replaces it.
          picture_size_ = PictureSize{kind.width, kind.height};
          status_ = SessionStatus::connected();
        } else if constexpr (std::is_same_v<Kind, fabric::SessionFrame>) {
          handle_frame(kind);
        } else if constexpr (std::is_same_v<Kind, fabric::SessionClosed>) {
          status_ = SessionStatus::failed(close_reason_text(kind.reason));
        }
      },
      event.kind);
  return true;
}

void DeviceSession::handle_frame(const fabric::SessionFrame& frame) {
  // A decode thread that has ended is noticed here, when the next frame arrives, and not at the
  // moment it ends.
  if (!shared_->decoder_running.load()) {
    status_ = SessionStatus::failed("Varn frame decoder is unavailable");
    return;
  }
  // The frame must be in the slot before the token is offered: a thread woken earlier could find
  // the slot empty and sleep again, leaving this frame until another token came.
  shared_->pending_frame.put(frame.bytes);
  // A full queue already holds the token that will make the thread take this frame.
  const auto offered = wake_.try_send(WakeToken{});
  if (!offered && offered.error() == varn_base::SendError::closed) {
    shared_->decoder_running.store(false);
    status_ = SessionStatus::failed("Varn frame decoder stopped");
  }
}

std::optional<DecodedFrame> DeviceSession::take_decoded_frame() {
  auto picture = shared_->decoded_frame.take();
  if (picture) {
    // Follows the picture actually decoded, so a size change during the session is picked up; with
    // no new picture the last size stays.
    picture_size_ = PictureSize{picture->width, picture->height};
  }
  return picture;
}

}  // namespace remote::device
