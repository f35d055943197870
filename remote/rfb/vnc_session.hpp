#pragma once
// A live VNC session: one background thread ("remote-vnc") speaking RFB over one TCP
// connection, and this handle, which the UI owns. The UI queues input and requests without
// waiting, copies the status out, and picks up the newest framebuffer snapshot, cursor image,
// remote clipboard text and status-line notice, each stamped so that it is taken once. Dropping
// the handle closes the queue; the thread notices on its next pass, closes the connection and
// ends by itself.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/secret_string.hpp"
#include "platform/base/channel.hpp"
#include "platform/base/connection_watch.hpp"
#include "platform/base/shared_cell.hpp"
#include "remote/rfb/damage_region.hpp"
#include "remote/rfb/encoding_list.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/pseudo_rectangles.hpp"
#include "remote/rfb/session_command.hpp"
#include "remote/rfb/vnc_input.hpp"
#include "remote/session/session_status.hpp"

namespace remote::rfb {

inline constexpr std::size_t kVncInputQueueCapacity = 256;
inline constexpr const char* kInputBusyText = "VNC input is busy; wait for the remote desktop to catch up";
inline constexpr const char* kInputClosedText = "VNC session input channel is closed";
inline constexpr const char* kVncPasswordVariable = "REMOTE_VNC_PASSWORD";
inline constexpr const char* kResizeUnsupportedText = "The VNC server does not support resizing its desktop";
inline constexpr const char* kResizeInvalidText = "A desktop size needs a width and height of at least 1";

struct VncConnectParams {
  std::string host;
  std::uint16_t port = 0;
  // Absent: the empty password, if the server asks. Wiped once the handshake has used it.
  std::optional<varn_base::SecretString> password;
  VncQuality quality = VncQuality::high;  // the first encoding list; set_quality changes it

  // The password comes from REMOTE_VNC_PASSWORD, read now: set to valid UTF-8 gives it (empty
  // included); unset or not UTF-8 gives none.
  static VncConnectParams with_password_from_environment(std::string host, std::uint16_t port);
};

// A value and the serial it was published with (1 for the first).
template <class T>
struct Stamped {
  T value;
  std::uint64_t serial = 0;
};

// Hands out the newest value once per serial, like take_frame.
template <class T>
class StampedSlot {
 public:
  void publish(T value) {
    cell_.update([&](std::optional<Stamped<T>>& slot) {
      const std::uint64_t serial = slot ? slot->serial + 1 : 1;
      slot = Stamped<T>{std::move(value), serial};
    });
  }
  std::optional<T> take(std::optional<std::uint64_t>& last_seen) const {
    return cell_.update([&](const std::optional<Stamped<T>>& slot) -> std::optional<T> {
      if (!slot || (last_seen && *last_seen == slot->serial)) {
        return std::nullopt;
      }
      last_seen = slot->serial;
      return slot->value;
    });
  }

 private:
  mutable varn_base::SharedCell<std::optional<Stamped<T>>> cell_;
};

// A picture and where it differs from the one the previous take handed out (the whole picture
// for the first take and after a new size).
struct FrameUpdate {
  FramebufferSnapshot snapshot;
  DamageRegion damage;
};

// What the thread and the handle share; each part has its own lock.
struct VncSessionShared {
  varn_base::SharedCell<session::SessionStatus> status{session::SessionStatus::connecting()};
  // The newest picture, with the damage gathered since the UI last took one.
  varn_base::SharedCell<std::optional<FrameUpdate>> frame;
  StampedSlot<std::shared_ptr<const CursorImage>> cursor;
  StampedSlot<std::string> remote_clipboard;
  StampedSlot<std::string> notice;
  // Set once the server has shown it takes SetDesktopSize (an ExtendedDesktopSize rectangle).
  std::atomic<bool> can_resize_desktop{false};
  // Set when the handle goes; the thread looks at it at least every tenth of a second.
  std::atomic<bool> handle_dropped{false};
};

struct FramebufferSize {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  friend bool operator==(const FramebufferSize&, const FramebufferSize&) = default;
};

class VncSession {
 public:
  // Returns at once; connecting happens on the thread. Fails only when the thread cannot be
  // created, with the system's text. The setup (TCP connect through the handshake) fails with
  // "connection timed out: ..." when it exceeds `limits`.
  static std::expected<VncSession, std::string> start(VncConnectParams params,
                                                      varn_base::SetupLimits limits = {});

  ~VncSession();
  VncSession(VncSession&&) noexcept = default;
  // The replaced session ends exactly as if its handle had been dropped.
  VncSession& operator=(VncSession&& other) noexcept;
  VncSession(const VncSession&) = delete;
  VncSession& operator=(const VncSession&) = delete;

  // Never waits: fails with kInputBusyText when 256 events wait, kInputClosedText once the
  // thread has ended. The calls below that queue a request fail the same way.
  std::expected<void, std::string> send_input(VncInput input);

  // Re-sends SetEncodings for `quality` at once (and keeps it for the rest of the session).
  std::expected<void, std::string> set_quality(VncQuality quality);

  // The remote pointer image when it changed since `last_seen` (see take_frame); a hidden()
  // image means the server hides the pointer. Only servers that take the Cursor pseudo-encoding
  // send one; without it the pointer is part of the picture.
  std::optional<std::shared_ptr<const CursorImage>> take_cursor(std::optional<std::uint64_t>& last_seen) const;

  // Whether the server takes desktop size requests (it sent ExtendedDesktopSize).
  bool can_resize_desktop() const { return shared_->can_resize_desktop.load(); }
  // Asks the server for a desktop of this size (one screen). The outcome shows as a new
  // framebuffer_size(), or, for a refusal, as a notice. Fails at once with
  // kResizeUnsupportedText or kResizeInvalidText.
  std::expected<void, std::string> request_desktop_size(std::uint16_t width, std::uint16_t height);

  // The remote clipboard (UTF-8, LF line ends) when the server sent new text since `last_seen`.
  std::optional<std::string> take_remote_clipboard(std::optional<std::uint64_t>& last_seen) const;
  // Offers local clipboard text (UTF-8) to the server: as Latin-1 (characters outside it left
  // out) or, when the server has Extended Clipboard, as UTF-8. Text over 1 MiB is refused with
  // kClipboardTooLargeToSendText and nothing is sent.
  std::expected<void, std::string> send_clipboard(std::string utf8);

  // A message for the status line when one is new since `last_seen`: a refused resize, remote
  // clipboard text too large to take.
  std::optional<std::string> take_notice(std::optional<std::uint64_t>& last_seen) const;

  // A second reference to the newest snapshot if its generation differs from `last_seen` (or
  // nothing was seen yet), recording it; otherwise nothing. The slot keeps its snapshot.
  std::optional<FramebufferSnapshot> take_frame(std::optional<std::uint64_t>& last_seen) const;
  // The same, with where the picture changed since the previous take (of either kind), so a
  // viewer can redraw only that: the whole picture when `last_seen` is empty or the size
  // changed. Meant for the one viewer a session has; a second one would steal its damage.
  std::optional<FrameUpdate> take_frame_update(std::optional<std::uint64_t>& last_seen) const;

  // Nothing until the handshake has completed.
  std::optional<FramebufferSize> framebuffer_size() const;

  session::SessionStatus status() const { return shared_->status.get(); }

 private:
  VncSession(varn_base::Sender<SessionCommand> input, std::shared_ptr<VncSessionShared> shared)
      : input_(std::move(input)), shared_(std::move(shared)) {}

  void mark_dropped();
  std::expected<void, std::string> queue(SessionCommand command);

  varn_base::Sender<SessionCommand> input_;
  std::shared_ptr<VncSessionShared> shared_;
};

}  // namespace remote::rfb
