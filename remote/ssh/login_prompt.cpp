#include "remote/ssh/login_prompt.hpp"

#include <poll.h>

#include <cerrno>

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
    LoginPrompt prompt, const std::atomic<bool>& owner_gone, int server_fd) {
  auto ready_fd = replies_.ready_fd();
  if (!ready_fd) {
    return std::unexpected(NoAnswer::system);
  }
  const std::uint64_t id = next_id_++;
  prompt.id = id;
  prompt.login = login_;
  slot_->set(std::move(prompt));
  const auto give_up = [&](NoAnswer why) {
    slot_->set(std::nullopt);
    return std::unexpected(why);
  };
  // Only the owner's leaving ends this watch; the setup limits are not in force here.
  varn_base::ConnectionWatch person(varn_base::SetupLimits{}, owner_gone);
  person.setup_finished();
  for (;;) {
    if (!person.check()) {
      return give_up(NoAnswer::owner_gone);
    }
    // The server's messages wait for libssh; only its hanging up matters here (POLLRDHUP
    // without POLLIN: unread data does not wake us).
    pollfd fds[2] = {{*ready_fd, POLLIN, 0}, {server_fd, POLLRDHUP, 0}};
    const int ready = ::poll(fds, server_fd >= 0 ? 2 : 1, static_cast<int>(person.next_wait().count()));
    if (ready < 0 && errno != EINTR) {
      return give_up(NoAnswer::system);
    }
    if (ready <= 0) {
      continue;
    }
    if (server_fd >= 0 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      return give_up(NoAnswer::server_gone);
    }
    auto reply = replies_.try_receive();
    if (!reply) {
      if (reply.error() == varn_base::ReceiveError::closed) {
        return give_up(NoAnswer::owner_gone);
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
