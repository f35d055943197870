#pragma once
// One live SSH terminal session. start_ssh_session() spawns the thread "remote-ssh", which
// connects, checks the host key against our own store, logs in, opens one shell on an 80 x 24
// pseudo-terminal and then shuttles bytes. The UI thread never waits: it posts input to a
// bounded queue, drains output chunks into `terminal`, and copies the status and the host-key
// problem out of two small cells. Dropping the handle ends the session: the thread sees the
// input queue closed, sends end-of-file and a disconnect, and ends by itself (never joined).
//
// Login questions (a request with can_prompt): while connecting, pending_prompt() may hold a
// question for a person — a password, a key's passphrase, or a keyboard-interactive round of
// the server. The UI shows it and calls answer_prompt() or cancel_prompt() with its id; both
// return at once. The session thread waits for the person without a time limit of its own.
#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/channel.hpp"
#include "platform/base/connection_watch.hpp"
#include "platform/base/reply.hpp"
#include "platform/base/shared_cell.hpp"
#include "remote/session/session_status.hpp"
#include "remote/ssh/host_key_problem.hpp"
#include "remote/ssh/login_prompt.hpp"
#include "remote/ssh/ssh_input.hpp"
#include "remote/ssh/ssh_start_request.hpp"
#include "remote/vt/terminal_screen.hpp"

namespace remote::ssh {

inline constexpr std::size_t kOutputQueueChunks = 128;
inline constexpr std::size_t kInputQueueMessages = 256;

class SshSession {
 public:
  ~SshSession();
  SshSession(SshSession&&) noexcept = default;
  // The replaced session ends exactly as if its handle had been dropped: input still queued for
  // it is discarded, not written.
  SshSession& operator=(SshSession&& other) noexcept;
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  // Queues bytes for the shell without waiting and without acknowledgement.
  std::expected<void, std::string> send_input(std::string bytes);

  // Like send_input; the receiver later yields success once the bytes were written to the
  // shell's channel, or the write's error. If the session ends first it reports the sender gone.
  std::expected<varn_base::ReplyReceiver<InputResult>, std::string> send_input_acknowledged(
      std::string bytes);

  // Resizes `terminal` at once and tells the shell's pseudo-terminal the new size (an SSH
  // window-change) through the input queue. A full queue keeps the newest size and the next
  // pump_output() tries again, so the remote always ends up with the last size asked for.
  void resize_terminal(PtySize size);
  // The size the remote was last told, or is about to be: what resize_terminal() asked for.
  PtySize pty_size() const { return pty_size_; }

  // Feeds every chunk waiting in the output queue, in order, into `terminal`, then queues the
  // terminal's replies to the remote as input; never waits. Answers whether anything was fed.
  bool pump_output();

  // Hands every waiting chunk, in order, to `sink` instead of the terminal (transcripts, tests).
  bool drain_output(const std::function<void(std::string_view)>& sink);

  // Chunks waiting in the output queue (at most 128).
  std::size_t output_backlog() const { return output_.queued(); }

  session::SessionStatus status() const { return status_->get(); }
  std::optional<HostKeyProblem> host_key_problem() const { return host_key_slot_->get(); }
  const vt::TerminalScreen& terminal() const { return terminal_; }

  // The question waiting for a person, if any (a copy; empty again once answered).
  std::optional<LoginPrompt> pending_prompt() const { return prompts_.pending(); }
  // Answers, in field order. The answers are wiped whether or not they were taken.
  std::expected<void, std::string> answer_prompt(std::uint64_t id, std::vector<SecretString> answers) {
    return prompts_.answer(id, std::move(answers));
  }
  // Ends the login attempt: the status becomes Failed with the text of what was not given.
  std::expected<void, std::string> cancel_prompt(std::uint64_t id) { return prompts_.cancel(id); }

  // Once logged in: how ("Logged in with the agent's key \"alice@laptop\" (ssh-ed25519
  // SHA256:...)"); empty before, and for a password login.
  std::string login_note() const { return login_note_->get(); }

 private:
  friend std::expected<SshSession, std::string> start_ssh_session(SshStartRequest request,
                                                                  varn_base::SetupLimits limits);

  SshSession(vt::TerminalScreen terminal,
             std::shared_ptr<varn_base::SharedCell<session::SessionStatus>> status,
             std::shared_ptr<varn_base::SharedCell<std::optional<HostKeyProblem>>> host_key_slot,
             std::shared_ptr<std::atomic<bool>> handle_dropped, varn_base::Receiver<std::string> output,
             varn_base::Sender<SshInput> input, PromptAnswerer prompts,
             std::shared_ptr<varn_base::SharedCell<std::string>> login_note);

  std::expected<void, std::string> queue_input(SshInput input);
  void mark_dropped();
  void send_pending_resize();

  vt::TerminalScreen terminal_;
  std::shared_ptr<varn_base::SharedCell<session::SessionStatus>> status_;
  std::shared_ptr<varn_base::SharedCell<std::optional<HostKeyProblem>>> host_key_slot_;
  std::shared_ptr<std::atomic<bool>> handle_dropped_;
  varn_base::Receiver<std::string> output_;
  varn_base::Sender<SshInput> input_;
  PromptAnswerer prompts_;
  std::shared_ptr<varn_base::SharedCell<std::string>> login_note_;
  PtySize pty_size_;
  bool resize_pending_ = false;  // pty_size_ still waits for room in the input queue
};

// Returns as soon as the thread runs; the connection is observed through status(). The setup
// (TCP connect through the opened shell) fails with "connection timed out: ..." when it
// exceeds `limits`.
std::expected<SshSession, std::string> start_ssh_session(SshStartRequest request);
std::expected<SshSession, std::string> start_ssh_session(SshStartRequest request, varn_base::SetupLimits limits);

}  // namespace remote::ssh
