/*
 * Exercises two holders that pass values between threads: one keeps just the latest untaken value,
 * the other lets readers copy out a whole value while a writer changes it. Each has a test that
 * runs a second thread against the test's own. Those tests check order and wholeness, not how many
 * intermediate values get through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/latest_slot.hpp"
#include "platform/base/shared_cell.hpp"

namespace varn_base {
namespace {

TEST(LatestSlot, PutReplacesAndTakeEmpties) {
  LatestSlot<std::string> slot;
  EXPECT_FALSE(slot.take());
  EXPECT_FALSE(slot.put("first"));
  EXPECT_TRUE(slot.put("second")) << "an untaken value was replaced";
  EXPECT_TRUE(slot.has_value());
  EXPECT_EQ(slot.take(), "second");
  EXPECT_FALSE(slot.has_value());
  EXPECT_FALSE(slot.take());
}

TEST(LatestSlot, ConsumerNeverSeesAnOlderValueAfterANewerOne) {
  LatestSlot<int> slot;
  constexpr int last = 20000;
  std::thread producer([&] {
    for (int i = 1; i <= last; ++i)
      slot.put(i);
  });
  int seen = 0;
  // The loop can finish because nothing replaces the final put: 20000 stays in the slot until
  // taken, however many earlier values were skipped.
  while (seen != last) {
    if (auto value = slot.take()) {
      ASSERT_GT(*value, seen);
      seen = *value;
    }
  }
  producer.join();
}

TEST(SharedCell, ReadersCopyOutWhileWritersUpdate) {
  SharedCell<std::vector<int>> cell;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) {
      cell.update([i](std::vector<int>& v) { v.assign(8, i); });
    }
    done = true;
  });
  while (!done) {
    const auto copy = cell.get();
    for (int value : copy)
      ASSERT_EQ(value, copy.front()) << "a torn read";
  }
  writer.join();
  EXPECT_EQ(cell.get(), std::vector<int>(8, 1999));
  cell.set({1});
  EXPECT_EQ(cell.get(), std::vector<int>{1});
}

}  // namespace
}  // namespace varn_base
