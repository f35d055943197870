/*
 * Implements the UI side of an SSH session, which talks to its background thread through queues
 * and shared cells. start_ssh_session() makes both ends, moves one set into the thread and keeps
 * the other in the handle it returns. Keystrokes and resizes leave through one bounded input queue
 * that is never waited on, and output comes back in chunks that pump_output() feeds to the
 * terminal. pump_output() has to be called regularly, since it also retries a resize that found
 * the queue full. Destroying or replacing a handle raises a shared flag before the queues close.
 */
#include "remote/ssh/ssh_session.hpp"

#include "platform/base/detached_thread.hpp"
#include "remote/ssh/session_thread.hpp"

namespace remote::ssh {

// pty_size_ is read from the member terminal_, because the parameter has been moved from by then.
// This relies on terminal_ being declared before pty_size_ in the class.
SshSession::SshSession(vt::TerminalScreen terminal,
                       std::shared_ptr<varn_base::SharedCell<session::SessionStatus>> status,
                       std::shared_ptr<varn_base::SharedCell<std::optional<HostKeyProblem>>> host_key_slot,
                       std::shared_ptr<std::atomic<bool>> handle_dropped,
                       varn_base::Receiver<std::string> output, varn_base::Sender<SshInput> input,
                       PromptAnswerer prompts, std::shared_ptr<varn_base::SharedCell<std::string>> login_note)
    : terminal_(std::move(terminal)),
      status_(std::move(status)),
      host_key_slot_(std::move(host_key_slot)),
      handle_dropped_(std::move(handle_dropped)),
      output_(std::move(output)),
      input_(std::move(input)),
      prompts_(std::move(prompts)),
      login_note_(std::move(login_note)),
      pty_size_{static_cast<std::uint16_t>(terminal_.columns()), static_cast<std::uint16_t>(terminal_.row_count())} {}

// The body runs before the members are destroyed, so the flag is up before input_ goes away.
SshSession::~SshSession() {
  mark_dropped();
}

SshSession& SshSession::operator=(SshSession&& other) noexcept {
  if (this != &other) {
    // This must come before the moves: handle_dropped_ still points to the old session's flag
    // here, and to the incoming session's afterwards.
    mark_dropped();
    terminal_ = std::move(other.terminal_);
    status_ = std::move(other.status_);
    host_key_slot_ = std::move(other.host_key_slot_);
    handle_dropped_ = std::move(other.handle_dropped_);
    output_ = std::move(other.output_);
    input_ = std::move(other.input_);
    prompts_ = std::move(other.prompts_);
    login_note_ = std::move(other.login_note_);
    pty_size_ = other.pty_size_;
    resize_pending_ = other.resize_pending_;
  }
  return *this;
}

// A moved-from handle holds a null handle_dropped_, so destroying it does not end the session that
// now lives in another handle.
void SshSession::mark_dropped() {
  // Before the queues close, so that the thread discards rather than writes what is queued.
  if (handle_dropped_) {
    handle_dropped_->store(true);
  }
}

// The limit is inclusive: 65,536 bytes pass and 65,537 are refused. Empty bytes are refused
// because on this queue they belong to a resize, which is why send_pending_resize() sends to
// input_ directly.
std::expected<void, std::string> SshSession::queue_input(SshInput input) {
  if (input.bytes.empty()) {
    return std::unexpected("SSH input cannot be empty");
  }
  if (input.bytes.size() > kMaxInputBytes) {
    return std::unexpected("SSH input exceeds the " + std::to_string(kMaxInputBytes / 1024) +
                           " KiB per-operation limit");
  }
  auto queued = input_.try_send(std::move(input));
  if (!queued) {
    return std::unexpected(queued.error() == varn_base::SendError::full
                               ? "SSH input is busy; wait for the remote session to catch up"
                               : "SSH session input channel is closed");
  }
  return {};
}

std::expected<void, std::string> SshSession::send_input(std::string bytes) {
  return queue_input(SshInput{std::nullopt, std::move(bytes)});
}

std::expected<varn_base::ReplyReceiver<InputResult>, std::string> SshSession::send_input_acknowledged(
    std::string bytes) {
  // Checked before the reply channel exists, so that a refused message leaves nothing behind.
  if (bytes.empty() || bytes.size() > kMaxInputBytes) {
    // queue_input() makes the same two checks and is sure to refuse, so error() is valid here and
    // the wording stays in one place.
    auto refused = queue_input(SshInput{std::nullopt, std::move(bytes)});
    return std::unexpected(refused.error());
  }
  auto [ack, receiver] = varn_base::make_reply<InputResult>();
  if (auto queued = queue_input(SshInput{std::move(ack), std::move(bytes)}); !queued) {
    return std::unexpected(queued.error());
  }
  return std::move(receiver);
}

bool SshSession::drain_output(const std::function<void(std::string_view)>& sink) {
  bool fed = false;
  for (;;) {
    auto chunk = output_.try_receive();
    if (!chunk) {
      return fed;  // empty or closed
    }
    sink(*chunk);
    fed = true;
  }
}

void SshSession::resize_terminal(PtySize size) {
  terminal_.resize(size.columns, size.rows);
  // An unchanged size sends nothing unless an earlier one is still waiting. Going from 80 x 24 to
  // 120 x 40 and then to 100 x 30 while the queue stays full overwrites pty_size_ each time, so
  // only 100 x 30 is sent once there is room.
  if (size == pty_size_ && !resize_pending_) {
    return;
  }
  pty_size_ = size;
  resize_pending_ = true;
  send_pending_resize();
}

void SshSession::send_pending_resize() {
  if (!resize_pending_) {
    return;
  }
  auto queued = input_.try_send(SshInput{std::nullopt, {}, pty_size_});
  // Only a full queue is worth another try; a closed one means the session is over.
  resize_pending_ = !queued && queued.error() == varn_base::SendError::full;
}

bool SshSession::pump_output() {
  // The waiting resize goes first, so that the terminal's replies queued below cannot take the
  // slot it needs.
  send_pending_resize();
  const bool fed = drain_output([this](std::string_view chunk) { terminal_.feed(chunk); });
  // The terminal's answers (cursor reports, device attributes) go back as if typed. A full
  // input queue drops them; the terminal's own queue is bounded the same way.
  if (terminal_.has_replies()) {
    (void)send_input(terminal_.take_replies());
  }
  return fed;
}

std::expected<SshSession, std::string> start_ssh_session(SshStartRequest request) {
  return start_ssh_session(std::move(request), varn_base::SetupLimits{});
}

std::expected<SshSession, std::string> start_ssh_session(SshStartRequest request, varn_base::SetupLimits limits) {
  auto status =
      std::make_shared<varn_base::SharedCell<session::SessionStatus>>(session::SessionStatus::connecting());
  auto [output_sender, output_receiver] = varn_base::make_channel<std::string>(kOutputQueueChunks);
  auto [input_sender, input_receiver] = varn_base::make_channel<SshInput>(kInputQueueMessages);
  // The size is read from request here, before request is moved into the thread's state below.
  vt::TerminalScreen terminal(request.columns, request.rows);
  auto host_key_slot = std::make_shared<varn_base::SharedCell<std::optional<HostKeyProblem>>>();
  auto handle_dropped = std::make_shared<std::atomic<bool>>(false);
  auto prompt_slot = std::make_shared<PromptSlot>();
  // A person answers one question at a time; a few stale replies may still be in flight.
  auto [reply_sender, reply_receiver] = varn_base::make_channel<PromptReply>(4);
  auto login_note = std::make_shared<varn_base::SharedCell<std::string>>();

  // The shared cells are copied because the handle keeps them too, while the thread's queue ends
  // are moved in and their counterparts stay behind for the handle.
  SessionThreadState state{.request = std::move(request),
                           .limits = limits,
                           .status = status,
                           .host_key_slot = host_key_slot,
                           .handle_dropped = handle_dropped,
                           .output = std::move(output_sender),
                           .input = std::move(input_receiver),
                           .prompt_slot = prompt_slot,
                           .prompt_replies = std::move(reply_receiver),
                           .login_note = login_note};
  auto started = varn_base::start_detached_thread(
      "remote-ssh", [state = std::move(state)]() mutable { run_session_thread(std::move(state)); });
  if (!started) {
    return std::unexpected(started.error());
  }
  return SshSession(std::move(terminal), std::move(status), std::move(host_key_slot),
                    std::move(handle_dropped), std::move(output_receiver), std::move(input_sender),
                    PromptAnswerer(std::move(prompt_slot), std::move(reply_sender)), std::move(login_note));
}

}  // namespace remote::ssh
