#pragma once
// A live VNC session: one background thread ("remote-vnc") speaking RFB over one TCP
// connection, and this handle, which the UI owns. The UI queues input without waiting, copies
// the status out, and picks up the newest framebuffer snapshot. Dropping the handle closes the
// input queue; the thread notices on its next pass, closes the connection and ends by itself.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/base/channel.hpp"
#include "platform/base/connection_watch.hpp"
#include "platform/base/shared_cell.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/vnc_input.hpp"
#include "remote/session/session_status.hpp"

namespace remote::rfb {

inline constexpr std::size_t kVncInputQueueCapacity = 256;
inline constexpr const char* kInputBusyText = "VNC input is busy; wait for the remote desktop to catch up";
inline constexpr const char* kInputClosedText = "VNC session input channel is closed";
inline constexpr const char* kVncPasswordVariable = "REMOTE_VNC_PASSWORD";

struct VncConnectParams {
  std::string host;
  std::uint16_t port = 0;
  std::optional<std::string> password;  // absent: the empty password, if the server asks

  // The password comes from REMOTE_VNC_PASSWORD, read now: set to valid UTF-8 gives it (empty
  // included); unset or not UTF-8 gives none.
  static VncConnectParams with_password_from_environment(std::string host, std::uint16_t port);
};

// What the thread and the handle share; each part has its own lock.
struct VncSessionShared {
  varn_base::SharedCell<session::SessionStatus> status{session::SessionStatus::connecting()};
  varn_base::SharedCell<std::optional<FramebufferSnapshot>> frame;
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
  // thread has ended.
  std::expected<void, std::string> send_input(VncInput input);

  // A second reference to the newest snapshot if its generation differs from `last_seen` (or
  // nothing was seen yet), recording it; otherwise nothing. The slot keeps its snapshot.
  std::optional<FramebufferSnapshot> take_frame(std::optional<std::uint64_t>& last_seen) const;

  // Nothing until the handshake has completed.
  std::optional<FramebufferSize> framebuffer_size() const;

  session::SessionStatus status() const { return shared_->status.get(); }

 private:
  VncSession(varn_base::Sender<VncInput> input, std::shared_ptr<VncSessionShared> shared)
      : input_(std::move(input)), shared_(std::move(shared)) {}

  void mark_dropped();

  varn_base::Sender<VncInput> input_;
  std::shared_ptr<VncSessionShared> shared_;
};

}  // namespace remote::rfb
