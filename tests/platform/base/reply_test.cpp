/*
 * Checks a one-shot reply channel: make_reply yields a sender and a receiver, and sending consumes
 * the sender. The receiver can poll, block or wait with a limit, and it tells an answer still to
 * come (pending) from one that can no longer come (sender_gone). Two tests move the sender into
 * another thread, where an answer or the sender's destruction must end a blocked receive.
 */
#include "platform/base/reply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace varn_base {
namespace {

using namespace std::chrono_literals;

TEST(Reply, PendingUntilAnsweredThenTheValueOnce) {
  auto [tx, rx] = make_reply<std::string>();
  EXPECT_EQ(rx.try_receive().error(), ReplyError::pending);
  EXPECT_TRUE(std::move(tx).send("done"));
  EXPECT_EQ(rx.try_receive().value(), "done");
  // The sender is used up and its value taken, so this is sender_gone, not pending.
  EXPECT_EQ(rx.try_receive().error(), ReplyError::sender_gone);
}

TEST(Reply, DroppedSenderIsSeenAsGone) {
  auto [tx, rx] = make_reply<int>();
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.try_receive().error(), ReplyError::sender_gone);
  EXPECT_EQ(rx.receive().error(), ReplyError::sender_gone);
}

TEST(Reply, SendToAGoneReceiverReportsFalse) {
  auto [tx, rx] = make_reply<int>();
  EXPECT_FALSE(tx.receiver_gone());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.receiver_gone());
  EXPECT_FALSE(std::move(tx).send(1));
}

TEST(Reply, BlockingReceiveWakesOnAnswerFromAnotherThread) {
  auto [tx, rx] = make_reply<int>();
  // The lambda must be mutable: a const captured sender could not be moved from.
  std::thread answerer([tx = std::move(tx)]() mutable { std::move(tx).send(42); });
  EXPECT_EQ(rx.receive().value(), 42);
  answerer.join();
}

TEST(Reply, BlockingReceiveWakesWhenTheSenderIsDroppedOnAnotherThread) {
  auto [tx, rx] = make_reply<int>();
  std::thread dropper([tx = std::move(tx)]() mutable { auto gone = std::move(tx); });
  EXPECT_EQ(rx.receive().error(), ReplyError::sender_gone);
  dropper.join();
}

TEST(Reply, ReceiveForTimesOutPending) {
  auto [tx, rx] = make_reply<int>();
  // tx is still alive here, so running out of time reads as pending.
  EXPECT_EQ(rx.receive_for(5ms).error(), ReplyError::pending);
}

}  // namespace
}  // namespace varn_base
