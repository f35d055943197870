#pragma once
// What the thread "remote-ssh" owns, and its main function. Internal to the SSH session.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/channel.hpp"
#include "platform/base/connection_watch.hpp"
#include "platform/base/shared_cell.hpp"
#include "remote/session/session_status.hpp"
#include "remote/ssh/host_key_problem.hpp"
#include "remote/ssh/login_prompt.hpp"
#include "remote/ssh/ssh_input.hpp"
#include "remote/ssh/ssh_start_request.hpp"

namespace remote::ssh {

struct SessionThreadState {
  SshStartRequest request;
  varn_base::SetupLimits limits;
  std::shared_ptr<varn_base::SharedCell<session::SessionStatus>> status;
  std::shared_ptr<varn_base::SharedCell<std::optional<HostKeyProblem>>> host_key_slot;
  std::shared_ptr<std::atomic<bool>> handle_dropped;
  varn_base::Sender<std::string> output;
  varn_base::Receiver<SshInput> input;
  std::shared_ptr<PromptSlot> prompt_slot;
  varn_base::Receiver<PromptReply> prompt_replies;
  std::shared_ptr<varn_base::SharedCell<std::string>> login_note;
};

// Runs the whole session, sets the final status, and releases everything it owns.
void run_session_thread(SessionThreadState state);

}  // namespace remote::ssh
