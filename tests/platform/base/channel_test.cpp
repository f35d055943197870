/*
 * Checks a bounded channel whose sender can be copied and whose receiver is a single end. Full,
 * empty and closed are separate results, and the tests follow them through the non-blocking,
 * blocking and timed calls and through a descriptor that can be polled. An end is closed by moving
 * it into a local named gone, which is destroyed at the end of its block, so the moved-from
 * variable must no longer count as an open end.
 */
#include "platform/base/channel.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/reply.hpp"

namespace varn_base {
namespace {

using namespace std::chrono_literals;

// The zero timeout makes poll report the present state without waiting, so a false result means
// not readable right now. POLLIN is checked by itself because poll also returns 1 for error or
// hang-up events.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(Channel, TrySendReportsFullAtCapacityAndKeepsOrder) {
  auto [tx, rx] = make_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  auto third = tx.try_send(3);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error(), SendError::full);
  EXPECT_EQ(rx.try_receive().value(), 1);
  EXPECT_TRUE(tx.try_send(3));
  EXPECT_EQ(rx.try_receive().value(), 2);
  EXPECT_EQ(rx.try_receive().value(), 3);
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty);
}

TEST(Channel, FailedTrySendLeavesTheItemWithTheCaller) {
  auto [tx, rx] = make_channel<std::unique_ptr<int>>(1);
  ASSERT_TRUE(tx.try_send(std::make_unique<int>(1)));
  auto item = std::make_unique<int>(2);
  EXPECT_EQ(tx.try_send(std::move(item)).error(), SendError::full);
  // std::move is only a cast, so the pointer survives if try_send leaves its argument untouched
  // when the channel is full. A caller can then retry with the same item.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(*item, 2);
}

TEST(Channel, ReceiverSeesClosedOnlyAfterEverySenderIsGoneAndTheQueueIsDrained) {
  auto [tx, rx] = make_channel<int>(4);
  // The copy counts as a sender of its own, so the channel stays open after tx is dropped and
  // closes only when this one goes too.
  auto second = tx;
  ASSERT_TRUE(tx.try_send(7));
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.try_receive().value(), 7);
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::empty) << "one sender is still alive";
  ASSERT_TRUE(second.try_send(8));
  { auto gone = std::move(second); }
  EXPECT_EQ(rx.try_receive().value(), 8) << "items sent before closing are still delivered";
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::closed);
  // On a closed and drained channel the blocking call returns nullopt at once instead of waiting
  // for an item that cannot come.
  EXPECT_EQ(rx.receive(), std::nullopt);
}

TEST(Channel, SendersSeeClosedOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<int>(4);
  EXPECT_FALSE(tx.receiver_gone());
  { auto gone = std::move(rx); }
  EXPECT_TRUE(tx.receiver_gone());
  EXPECT_EQ(tx.try_send(1).error(), SendError::closed);
  EXPECT_EQ(tx.send(1).error(), SendError::closed);
}

TEST(Channel, DroppingTheReceiverDestroysQueuedItems) {
  auto [tx, rx] = make_channel<ReplySender<int>>(4);
  auto [reply_tx, reply_rx] = make_reply<int>();
  ASSERT_TRUE(tx.try_send(std::move(reply_tx)));
  // The reply stays pending while its sender sits in the queue. Dropping the receiver has to
  // destroy that queued sender, or whoever waits for the reply would never learn that none is
  // coming.
  EXPECT_EQ(reply_rx.try_receive().error(), ReplyError::pending);
  { auto gone = std::move(rx); }
  EXPECT_EQ(reply_rx.try_receive().error(), ReplyError::sender_gone);
}

TEST(Channel, BlockingSendWaitsForSpaceAndResumesWhenTheReceiverTakes) {
  auto [tx, rx] = make_channel<int>(1);
  ASSERT_TRUE(tx.try_send(1));
  std::atomic<bool> sent{false};
  // The thread holds its own copy of the sender, and mutable is needed to call send on it.
  std::thread producer([&, tx = tx]() mutable {
    EXPECT_TRUE(tx.send(2));
    sent = true;
  });
  // With capacity 1 the value 2 fits only after 1 is taken. The order is the same whether the
  // producer is already blocked or has not started yet.
  EXPECT_EQ(rx.receive(), 1);
  EXPECT_EQ(rx.receive(), 2);
  producer.join();
  EXPECT_TRUE(sent);
}

TEST(Channel, BlockingSendFailsWhenTheReceiverGoesAwayWhileWaiting) {
  auto [tx, rx] = make_channel<int>(1);
  ASSERT_TRUE(tx.try_send(1));
  std::thread producer([tx = tx]() mutable { EXPECT_EQ(tx.send(2).error(), SendError::closed); });
  std::this_thread::sleep_for(20ms);  // let the producer block; the result holds either way
  { auto gone = std::move(rx); }
  producer.join();
}

TEST(Channel, ReceiveForTimesOutEmptyAndWakesOnAnItem) {
  auto [tx, rx] = make_channel<int>(1);
  EXPECT_EQ(rx.receive_for(10ms).error(), ReceiveError::empty);
  std::thread producer([tx = tx]() mutable { EXPECT_TRUE(tx.send(5)); });
  // The ten seconds are only an upper bound: the call returns as soon as the item arrives.
  EXPECT_EQ(rx.receive_for(10s).value(), 5);
  producer.join();
}

TEST(Channel, ReadyFdFollowsQueueContentAndClosing) {
  auto [tx, rx] = make_channel<int>(4);
  const int fd = rx.ready_fd().value();
  EXPECT_FALSE(readable(fd));
  ASSERT_TRUE(tx.try_send(1));
  ASSERT_TRUE(tx.try_send(2));
  EXPECT_TRUE(readable(fd));
  ASSERT_TRUE(rx.try_receive());
  EXPECT_TRUE(readable(fd)) << "one item still waits";
  ASSERT_TRUE(rx.try_receive());
  EXPECT_FALSE(readable(fd));
  { auto gone = std::move(tx); }
  EXPECT_TRUE(readable(fd)) << "closed must wake a poller";
  EXPECT_EQ(rx.ready_fd().value(), fd) << "the descriptor is stable";
}

TEST(Channel, ReadyFdCreatedLateReflectsItemsAlreadyQueued) {
  auto [tx, rx] = make_channel<int>(4);
  ASSERT_TRUE(tx.try_send(1));
  // The item was queued before the descriptor was asked for, so the descriptor has to start out
  // readable. Otherwise a poller would sleep while an item waits.
  EXPECT_TRUE(readable(rx.ready_fd().value()));
}

TEST(Channel, ManyProducersDeliverEveryItemOnceAndInPerProducerOrder) {
  constexpr int producers = 4;
  constexpr int per_producer = 5000;
  // Room for 16 items against 20000 sent means that producers regularly meet a full queue.
  auto [tx, rx] = make_channel<std::pair<int, int>>(16);
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < per_producer; ++i) {
        ASSERT_TRUE(tx.send({p, i}));
      }
    });
  }
  { auto gone = std::move(tx); }
  std::vector<int> next(producers, 0);
  int total = 0;
  // The loop ends only when the channel is closed, which is why the original tx is dropped first:
  // with it alive, receive would block forever after the last item.
  while (auto item = rx.receive()) {
    // An item is {producer, sequence number}, and next holds the number due from each producer.
    // After {2, 0}, next[2] is 1, so the next item from producer 2 must be {2, 1}; a lost,
    // repeated or swapped item fails here.
    ASSERT_EQ(item->second, next[item->first]) << "producer " << item->first << " reordered";
    ++next[item->first];
    ++total;
  }
  for (auto& thread : threads)
    thread.join();
  // A missing tail would pass the order check, so the total of 4 * 5000 is compared as well.
  EXPECT_EQ(total, producers * per_producer);
}

TEST(Channel, CapacityZeroBehavesAsOne) {
  auto [tx, rx] = make_channel<int>(0);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_EQ(tx.try_send(2).error(), SendError::full);
}

}  // namespace
}  // namespace varn_base
