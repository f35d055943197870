#pragma once
// Questions the session asks a person while it logs in, and how their answers travel back.
//
// The session thread puts one LoginPrompt at a time into a shared slot and waits; the UI
// thread copies it out (SshSession::pending_prompt), shows it, and answers or cancels it by id
// without ever waiting. Answers are SecretStrings: never logged, wiped once used.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/channel.hpp"
#include "platform/base/connection_watch.hpp"
#include "platform/base/shared_cell.hpp"
#include "remote/ssh/secret_string.hpp"

namespace remote::ssh {

struct PromptField {
  std::string text;   // as the server or the session words it, e.g. "Password: "
  bool echo = false;  // false: show dots, the answer is a secret

  friend bool operator==(const PromptField&, const PromptField&) = default;
};

struct LoginPrompt {
  enum class Kind {
    Password,         // the login password of USER@HOST
    KeyPassphrase,    // the passphrase of an encrypted key file
    ServerQuestions,  // a keyboard-interactive round: one-time codes, PAM conversations, ...
  };

  std::uint64_t id = 0;  // answers name it; a new question never reuses an id
  Kind kind = Kind::Password;
  std::string login{};                // "USER@HOST", for the card's title
  std::string name{};                 // the server's title for a keyboard-interactive round (may be empty)
  std::string instruction{};          // the server's instruction for that round (may be empty)
  std::vector<PromptField> fields{};  // at least one

  friend bool operator==(const LoginPrompt&, const LoginPrompt&) = default;
};

// What the UI sends back: the answers in field order, or nothing when the person cancelled.
struct PromptReply {
  std::uint64_t id = 0;
  std::optional<std::vector<SecretString>> answers;
};

using PromptSlot = varn_base::SharedCell<std::optional<LoginPrompt>>;

// The UI thread's side. Never waits.
class PromptAnswerer {
 public:
  PromptAnswerer(std::shared_ptr<PromptSlot> slot, varn_base::Sender<PromptReply> replies);

  std::optional<LoginPrompt> pending() const { return slot_->get(); }
  // Fails with "no SSH login question is waiting with that id" when the prompt is gone (already
  // answered, the attempt ended) and with "the SSH login question wants N answers" on a count
  // mismatch; the answers are wiped either way.
  std::expected<void, std::string> answer(std::uint64_t id, std::vector<SecretString> answers);
  std::expected<void, std::string> cancel(std::uint64_t id);

 private:
  std::expected<void, std::string> reply(std::uint64_t id, std::optional<std::vector<SecretString>> answers);

  std::shared_ptr<PromptSlot> slot_;
  varn_base::Sender<PromptReply> replies_;
};

// The session thread's side.
class PromptAsker {
 public:
  enum class NoAnswer { cancelled, owner_gone, server_gone, system };

  PromptAsker(std::shared_ptr<PromptSlot> slot, varn_base::Receiver<PromptReply> replies, std::string login);

  // Shows `prompt` (its id and login are filled in here) and waits for the person. The wait has
  // no time limit of its own: a person may take as long as they like, as with OpenSSH, and the
  // setup limits stop counting meanwhile (see SetupWatch). Dropping the handle ends it, and so
  // does the server closing `server_fd` (sshd gives up after its LoginGraceTime): the question
  // then disappears instead of waiting for an answer nobody can use. -1: no server to watch.
  std::expected<std::vector<SecretString>, NoAnswer> ask(LoginPrompt prompt,
                                                         const std::atomic<bool>& owner_gone,
                                                         int server_fd = -1);

  const std::string& login() const { return login_; }

 private:
  std::shared_ptr<PromptSlot> slot_;
  varn_base::Receiver<PromptReply> replies_;
  std::string login_;
  std::uint64_t next_id_ = 1;
};

}  // namespace remote::ssh
