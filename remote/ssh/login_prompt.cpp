#include "remote/ssh/login_prompt.hpp"

#include <poll.h>

namespace remote::ssh {

PromptAnswerer::PromptAnswerer(std::shared_ptr<PromptSlot> slot, varn_base::Sender<PromptReply> replies)
    : slot_(std::move(slot)), replies_(std::move(replies)) {}

std::expected<void, std::string> PromptAnswerer::answer(std::uint64_t id, std::vector<SecretString> answers) {
  return reply(id, std::move(answers));
}

std::expected<void, std::string> PromptAnswerer::cancel(std::uint64_t id) {
  return reply(id, std::nullopt);
}

std::expected<void, std::string> PromptAnswerer::reply(std::uint64_t id,
                                                       std::optional<std::vector<SecretString>> answers) {
  // Taken out of the slot under its lock, so that a prompt is answered at most once.
  auto taken = slot_->update([&](std::optional<LoginPrompt>& pending) -> std::expected<void, std::string> {
    if (!pending || pending->id != id) {
      return std::unexpected("no SSH login question is waiting with that id");
    }
    if (answers && answers->size() != pending->fields.size()) {
      return std::unexpected("the SSH login question wants " + std::to_string(pending->fields.size()) +
                             (pending->fields.size() == 1 ? " answer" : " answers"));
    }
    pending.reset();
    return {};
  });
  if (!taken) {
    return taken;
  }
  if (!replies_.try_send(PromptReply{id, std::move(answers)})) {
    return std::unexpected("the SSH session has ended");
  }
  return {};
}

PromptAsker::PromptAsker(std::shared_ptr<PromptSlot> slot, varn_base::Receiver<PromptReply> replies,
                         std::string login)
    : slot_(std::move(slot)), replies_(std::move(replies)), login_(std::move(login)) {}

std::expected<std::vector<SecretString>, PromptAsker::NoAnswer> PromptAsker::ask(
    LoginPrompt prompt, const std::atomic<bool>& owner_gone) {
  auto ready_fd = replies_.ready_fd();
  if (!ready_fd) {
    return std::unexpected(NoAnswer::system);
  }
  const std::uint64_t id = next_id_++;
  prompt.id = id;
  prompt.login = login_;
  slot_->set(std::move(prompt));
  // Only the owner's leaving ends this wait; the setup limits are not in force here.
  varn_base::ConnectionWatch person(varn_base::SetupLimits{}, owner_gone);
  person.setup_finished();
  for (;;) {
    if (auto ready = person.wait(*ready_fd, POLLIN); !ready) {
      slot_->set(std::nullopt);
      return std::unexpected(ready.error() == varn_base::WaitEnd::owner_gone ? NoAnswer::owner_gone
                                                                              : NoAnswer::system);
    }
    auto reply = replies_.try_receive();
    if (!reply) {
      if (reply.error() == varn_base::ReceiveError::closed) {
        slot_->set(std::nullopt);
        return std::unexpected(NoAnswer::owner_gone);
      }
      continue;
    }
    if (reply->id != id) {
      continue;  // an answer to an earlier question that arrived late; its secrets die here
    }
    if (!reply->answers) {
      return std::unexpected(NoAnswer::cancelled);
    }
    return std::move(*reply->answers);
  }
}

}  // namespace remote::ssh
