// Login questions between a session thread and the UI, without a server: the UI answers or
// cancels by id and never waits; the session thread's wait ends only by an answer, a
// cancellation, or the handle going away.
#include "remote/ssh/login_prompt.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "tests/remote/ssh/session_helpers.hpp"

namespace remote::ssh {
namespace {

using testing::eventually;

TEST(SecretString, MovingTakesTheTextAndLeavesNothingBehind) {
  std::string typed = "correct horse battery staple";
  SecretString secret(std::move(typed));
  // A moved-from std::string is only promised to be in a valid state, not an empty one, so this
  // check asks SecretString to empty its source explicitly.
  EXPECT_TRUE(typed.empty()) << "the std::string it came from is emptied";
  EXPECT_EQ(secret.view(), "correct horse battery staple");
  EXPECT_EQ(std::string(secret.c_str()), "correct horse battery staple") << "terminated for C APIs";

  SecretString moved(std::move(secret));
  EXPECT_EQ(moved.view(), "correct horse battery staple");
  // Both views of a moved-from secret must stay usable: empty() reports true and c_str() still
  // gives a terminated empty string, not null.
  EXPECT_TRUE(secret.empty());  // NOLINT(bugprone-use-after-move): moved-from state is the point
  EXPECT_EQ(std::string(secret.c_str()), "");

  SecretString assigned("old");
  assigned = std::move(moved);
  EXPECT_EQ(assigned.view(), "correct horse battery staple");
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)

  const SecretString copy = assigned;
  EXPECT_EQ(copy, assigned) << "a copy is a second secret, both intact";
  EXPECT_EQ(SecretString("").size(), 0u) << "an empty password is a password";

  std::string text = "wipe me";
  SecretString::wipe_string(text);
  EXPECT_TRUE(text.empty());
}

class LoginPromptTest : public ::testing::Test {
 protected:
  // Both ends share one PromptSlot, where the question is posted for the UI to see, while replies
  // go the other way through the channel: the answerer holds its sender, the asker its receiver.
  LoginPromptTest() {
    auto slot = std::make_shared<PromptSlot>();
    auto [sender, receiver] = varn_base::make_channel<PromptReply>(4);
    answerer_.emplace(slot, std::move(sender));
    asker_.emplace(slot, std::move(receiver), "alice@build.example.net");
  }

  // Leaves login and id unset: the test expects login to be the text given to the asker's
  // constructor, and reads the id from the pending question.
  static LoginPrompt two_questions() {
    LoginPrompt prompt;
    prompt.kind = LoginPrompt::Kind::ServerQuestions;
    prompt.name = "Two factors";
    prompt.instruction = "Answer both";
    prompt.fields = {{"Password: ", false}, {"Favourite colour: ", true}};
    return prompt;
  }

  // Asks on a thread of its own, as the session thread would.
  std::future<std::expected<std::vector<SecretString>, PromptAsker::NoAnswer>> ask(LoginPrompt prompt) {
    // The launch policy matters: a deferred call would run only at get(), so the question would
    // never be posted while shown() polls for it. The lambda uses the fixture, which is sound
    // because a future from std::async blocks in its destructor until the thread ends.
    return std::async(std::launch::async,
                      [this, prompt = std::move(prompt)] { return asker_->ask(prompt, owner_gone_); });
  }

  // If no question turns up before the deadline, this records a failure and returns a default
  // prompt, so the caller never reads an empty optional.
  LoginPrompt shown() {
    EXPECT_TRUE(eventually([&] { return answerer_->pending().has_value(); }));
    return answerer_->pending().value_or(LoginPrompt{});
  }

  // Written by the test thread while the asking thread reads it, hence atomic.
  std::atomic<bool> owner_gone_{false};
  std::optional<PromptAnswerer> answerer_;
  std::optional<PromptAsker> asker_;
};

TEST_F(LoginPromptTest, AnswersReachTheAskerOnlyWithTheRightIdAndCount) {
  auto answer = ask(two_questions());
  const LoginPrompt prompt = shown();
  EXPECT_EQ(prompt.login, "alice@build.example.net");
  EXPECT_EQ(prompt.name, "Two factors");
  EXPECT_EQ(prompt.instruction, "Answer both");
  EXPECT_EQ(prompt.fields, (std::vector<PromptField>{{"Password: ", false}, {"Favourite colour: ", true}}));

  struct Refusal {
    const char* name;
    std::uint64_t id;
    std::vector<SecretString> answers;
    std::string error;
  };
  std::vector<Refusal> refusals;
  // Each row breaks one condition only: here the id is right but one answer comes for two fields,
  // below the count is right but the id is off by one.
  refusals.push_back({"one answer short", prompt.id, {"pw"}, "the SSH login question wants 2 answers"});
  refusals.push_back({"someone else's question",
                      prompt.id + 1,
                      {"pw", "blue"},
                      "no SSH login question is waiting with that id"});
  for (auto& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    EXPECT_EQ(answerer_->answer(refusal.id, std::move(refusal.answers)).error(), refusal.error);
    EXPECT_EQ(answerer_->pending(), prompt) << "still waiting for a proper answer";
  }

  ASSERT_TRUE(answerer_->answer(prompt.id, {"pw", "blue"}));
  EXPECT_EQ(answerer_->pending(), std::nullopt) << "gone from the UI at once";
  auto answers = answer.get();
  ASSERT_TRUE(answers);
  ASSERT_EQ(answers->size(), 2u);
  EXPECT_EQ((*answers)[0].view(), "pw");
  EXPECT_EQ((*answers)[1].view(), "blue");
  EXPECT_EQ(answerer_->answer(prompt.id, {"pw", "blue"}).error(),
            "no SSH login question is waiting with that id")
      << "a question is answered once";

  // The next question has a new id; the old one stays dead.
  auto next = ask(two_questions());
  // The first question has already left the slot, so whatever shown() finds now is the second one.
  EXPECT_NE(shown().id, prompt.id);
  EXPECT_FALSE(answerer_->cancel(prompt.id));
  ASSERT_TRUE(answerer_->cancel(shown().id));
  EXPECT_EQ(next.get().error(), PromptAsker::NoAnswer::cancelled);
}

TEST_F(LoginPromptTest, DroppingTheHandleEndsTheWaitAndClearsTheQuestion) {
  auto answer = ask(two_questions());
  // Waits until the question is posted, so the flag below is raised on an ask already under way.
  shown();
  owner_gone_ = true;
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(2)), std::future_status::ready)
      << "seen within the owner-check interval";
  EXPECT_EQ(answer.get().error(), PromptAsker::NoAnswer::owner_gone);
  // Read after get(), when ask() has returned: with no answer or cancel from the UI, the asking
  // side must withdraw its own question.
  EXPECT_EQ(answerer_->pending(), std::nullopt);
}

}  // namespace
}  // namespace remote::ssh
