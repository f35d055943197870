/*
 * Connects the owner of a session handle to the background thread that runs the session. Commands
 * travel one way, through a bounded channel that is tried without waiting; pictures, cursor,
 * clipboard text and notices come back through a shared block that both sides own. A caller passes
 * its own last_seen marker to the take functions, which compare it with the stored stamp and
 * update it. Letting go of a handle sets a flag in the shared block and does not join the thread.
 */
#include "remote/rfb/vnc_session.hpp"

#include "platform/base/detached_thread.hpp"
#include "platform/base/environment.hpp"
#include "remote/rfb/clipboard.hpp"
#include "remote/rfb/session_thread.hpp"

namespace remote::rfb {

VncConnectParams VncConnectParams::with_password_from_environment(std::string host, std::uint16_t port) {
  std::optional<varn_base::SecretString> password;
  if (auto text = varn_base::env::text(kVncPasswordVariable)) {
    password.emplace(std::move(*text));  // the copy read from the environment is wiped
  }
  return {std::move(host), port, std::move(password)};
}

std::expected<VncSession, std::string> VncSession::start(VncConnectParams params, varn_base::SetupLimits limits) {
  auto [sender, receiver] = varn_base::make_channel<SessionCommand>(kVncInputQueueCapacity);
  auto shared = std::make_shared<VncSessionShared>();
  // The thread gets its own reference to the shared block, so the block outlives whichever side
  // finishes first. The lambda is mutable because it moves its captures on into the session.
  auto started = varn_base::start_detached_thread(
      "remote-vnc", [params = std::move(params), limits, receiver = std::move(receiver), shared]() mutable {
        run_session_thread(std::move(params), limits, std::move(receiver), std::move(shared));
      });
  if (!started) {
    return std::unexpected(started.error());
  }
  return VncSession(std::move(sender), std::move(shared));
}

VncSession::~VncSession() {
  mark_dropped();
}

VncSession& VncSession::operator=(VncSession&& other) noexcept {
  if (this != &other) {
    // Must come before the members are replaced, or the flag would be set on the session being
    // taken over instead of the one being given up.
    mark_dropped();
    input_ = std::move(other.input_);
    shared_ = std::move(other.shared_);
  }
  return *this;
}

void VncSession::mark_dropped() {
  // A handle that was moved from has no shared block, and destroying it must not end the session
  // that now belongs to another handle.
  if (shared_) {
    shared_->handle_dropped.store(true);
  }
}

std::expected<void, std::string> VncSession::queue(SessionCommand command) {
  auto sent = input_.try_send(std::move(command));
  if (sent) {
    return {};
  }
  return std::unexpected(sent.error() == varn_base::SendError::full ? kInputBusyText : kInputClosedText);
}

std::expected<void, std::string> VncSession::send_input(VncInput input) {
  return std::visit([&](auto& event) { return queue(std::move(event)); }, input);
}

std::expected<void, std::string> VncSession::set_quality(VncQuality quality) {
  return queue(QualityChange{quality});
}

std::optional<std::shared_ptr<const CursorImage>> VncSession::take_cursor(
    std::optional<std::uint64_t>& last_seen) const {
  return shared_->cursor.take(last_seen);
}

std::expected<void, std::string> VncSession::request_desktop_size(std::uint16_t width, std::uint16_t height) {
  // Support is tested first, so a zero size sent to a server without resizing reports the missing
  // support.
  if (!can_resize_desktop()) {
    return std::unexpected(kResizeUnsupportedText);
  }
  if (width == 0 || height == 0) {
    return std::unexpected(kResizeInvalidText);
  }
  return queue(DesktopSizeRequest{width, height});
}

std::optional<std::string> VncSession::take_remote_clipboard(std::optional<std::uint64_t>& last_seen) const {
  return shared_->remote_clipboard.take(last_seen);
}

std::expected<void, std::string> VncSession::send_clipboard(std::string utf8) {
  // The limit counts UTF-8 bytes, not characters, and text of exactly the limit is accepted.
  if (utf8.size() > kMaxClipboardBytes) {
    return std::unexpected(kClipboardTooLargeToSendText);
  }
  return queue(LocalClipboard{std::move(utf8)});
}

std::optional<std::string> VncSession::take_notice(std::optional<std::uint64_t>& last_seen) const {
  return shared_->notice.take(last_seen);
}

std::optional<FramebufferSnapshot> VncSession::take_frame(std::optional<std::uint64_t>& last_seen) const {
  auto update = take_frame_update(last_seen);
  if (!update) {
    return std::nullopt;
  }
  // The damage is discarded here although the slot has already given it up, so a later
  // take_frame_update will not report it.
  return std::move(update->snapshot);
}

std::optional<FrameUpdate> VncSession::take_frame_update(std::optional<std::uint64_t>& last_seen) const {
  return shared_->frame.update([&](std::optional<FrameUpdate>& slot) -> std::optional<FrameUpdate> {
    if (!slot || (last_seen && *last_seen == slot->snapshot.generation)) {
      return std::nullopt;
    }
    // The snapshot is copied and stays in the slot, where framebuffer_size still reads it; the
    // damage is moved out and left empty to gather afresh. Both happen inside one update, so
    // picture and damage match.
    FrameUpdate taken{slot->snapshot, std::exchange(slot->damage, {})};
    // A caller that has seen nothing cannot build on an earlier picture, so the gathered damage is
    // replaced by the full area.
    if (!last_seen) {
      taken.damage = DamageRegion::everything(taken.snapshot.width, taken.snapshot.height);
    }
    last_seen = taken.snapshot.generation;
    return taken;
  });
}

std::optional<FramebufferSize> VncSession::framebuffer_size() const {
  return shared_->frame.update(
      [](const std::optional<FrameUpdate>& slot) -> std::optional<FramebufferSize> {
        if (!slot) {
          return std::nullopt;
        }
        return FramebufferSize{slot->snapshot.width, slot->snapshot.height};
      });
}

}  // namespace remote::rfb
