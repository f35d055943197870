#pragma once
// DeviceSession: the record of the active device session, owned by the application state and
// used on the UI thread only. Dropping it closes the wake queue, and its decode thread ends by
// itself (it is never joined).
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/base/channel.hpp"
#include "platform/ui/fabric/device_session_event.hpp"
#include "remote/device/decode_thread.hpp"
#include "remote/device/device_input_mapping.hpp"
#include "remote/session/session_status.hpp"

namespace remote::device {

using remote::session::SessionStatus;

class DeviceSession {
 public:
  DeviceSession(std::uint64_t session_id, varn_base::Sender<WakeToken> wake,
                std::shared_ptr<DecodeShared> shared);

  std::uint64_t session_id() const { return session_id_; }
  SessionStatus status() const { return status_; }
  std::optional<PictureSize> picture_size() const { return picture_size_; }
  bool accepts_input() const { return status_.state == SessionStatus::State::Connected; }
  bool decoder_running() const { return shared_->decoder_running.load(); }

  // Applies an event meant for this session; answers false (and changes nothing) for another
  // session's event. The caller redraws when it answers true.
  bool handle_event(const varn_ui::fabric::DeviceSessionEvent& event);

  // The newest decoded picture the view has not taken yet; it also sets the picture size.
  std::optional<DecodedFrame> take_decoded_frame();

 private:
  void handle_frame(const varn_ui::fabric::SessionFrame& frame);

  std::uint64_t session_id_;
  varn_base::Sender<WakeToken> wake_;
  std::shared_ptr<DecodeShared> shared_;
  SessionStatus status_ = SessionStatus::connecting();
  std::optional<PictureSize> picture_size_;
};

}  // namespace remote::device
