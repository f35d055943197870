#pragma once
// The one shell of an SSH session: a session channel with an "xterm-256color" pseudo-terminal,
// and the loop that moves the shell's output to the UI and the UI's input to the shell.
//
// Each data message of the server becomes exactly one output chunk: libssh hands every message
// to our channel callback separately. A full output queue stops the thread right there (the
// callback waits), which stops reading the socket: that is the back-pressure on the server.
#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/channel.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/setup_watch.hpp"
#include "remote/ssh/ssh_input.hpp"

namespace remote::ssh {

class ShellChannel {
 public:
  enum class End { RemoteEnded, ConnectionLost, InputClosed, OutputGone, Inactive };

  // Opens the channel, requests the pseudo-terminal and the shell. A refused shell request is
  // not a failure: the session stays up until the server closes the channel.
  // Every wait for the server goes through `setup`.
  static std::expected<std::unique_ptr<ShellChannel>, std::string> open(ssh_session session,
                                                                        varn_base::Sender<std::string> output,
                                                                        std::uint16_t columns,
                                                                        std::uint16_t rows,
                                                                        SetupWatch& setup,
                                                                        std::function<void()> on_output = {});

  ShellChannel(const ShellChannel&) = delete;
  ShellChannel& operator=(const ShellChannel&) = delete;

  // Runs until the shell or the connection ends, the handle is dropped, or an hour passes
  // without traffic. Fails when writing input fails (with the write's error text), and with
  // kServerSilentText when three keepalives in a row, one every `keepalive_interval`, met
  // silence: the server (or the path to it) is gone even though TCP has not noticed.
  // `handle_dropped` turns true when the UI dropped the session: it is seen within a tenth of a
  // second, and input still queued then is discarded rather than written. New input is taken
  // only once libssh has sent everything it holds, so a server that stops reading cannot make
  // libssh's outgoing buffer grow beyond one message.
  std::expected<End, std::string> run(ssh_event event, varn_base::Receiver<SshInput>& input,
                                      int input_ready_fd, const std::atomic<bool>& handle_dropped,
                                      std::chrono::milliseconds keepalive_interval);

  static constexpr const char* kServerSilentText = "Connection lost: the server stopped answering";
  static constexpr int kUnansweredKeepalives = 3;

  // Says goodbye: end-of-file when we are the side that ends, the channel's close, and the
  // queued packets flushed; the runtime's disconnect (reason 11, by application) follows.
  void finish(ssh_event event, End end);

 private:
  struct PendingWrite {
    SshInput input;
    std::size_t written = 0;
  };

  ShellChannel(ssh_session session, varn_base::Sender<std::string> output, std::function<void()> on_output);

  static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t length, int is_stderr, void* self);
  static void on_eof(ssh_session, ssh_channel, void* self);
  static void on_close(ssh_session, ssh_channel, void* self);

  std::optional<End> ended() const;
  std::expected<void, std::string> take_input(varn_base::Receiver<SshInput>& input,
                                              const std::atomic<bool>& handle_dropped);
  std::expected<void, std::string> continue_write();
  bool libssh_holds_unsent_bytes() const;

  ssh_session session_;
  ChannelHandle channel_;
  varn_base::Sender<std::string> output_;
  std::function<void()> on_output_;  // after each chunk is queued
  ssh_channel_callbacks_struct callbacks_{};
  std::optional<PendingWrite> pending_;
  bool remote_ended_ = false;
  bool output_gone_ = false;
  bool input_closed_ = false;
};

}  // namespace remote::ssh
