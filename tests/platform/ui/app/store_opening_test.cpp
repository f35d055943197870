// Opening the document store on a thread of its own: the hook runs there while the caller goes
// on, its result comes back unchanged, and a store nobody took is still closed.
#include "platform/ui/app/store_opening.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/reply.hpp"
#include "platform/doc/document.hpp"

namespace varn_ui::app {
namespace {

using namespace std::chrono_literals;

class FakeStore final : public DocumentStore {
 public:
  explicit FakeStore(std::atomic<bool>* closed = nullptr) : closed_(closed) {}
  ~FakeStore() override {
    if (closed_ != nullptr) {
      closed_->store(true);
    }
  }
  varn_doc::Document& document() override { return document_; }
  bool take_change() override { return false; }

 private:
  std::atomic<bool>* closed_;
  varn_doc::Document document_{varn_doc::ActorId{7}};
};

TEST(StoreOpening, TheHookRunsOnAnotherThreadWhileTheCallerGoesOn) {
  auto [release, released] = varn_base::make_reply<bool>();
  std::thread::id hook_thread;
  std::string opened_for;
  bool went_on_without_it = false;
  StoreOpening opening(
      [&](std::string_view app_id) -> StoreOpening::Result {
        hook_thread = std::this_thread::get_id();
        opened_for = app_id;
        // Only a caller that went on while the store opens can release this; an opening that
        // blocked its caller would wait here until the deadline.
        went_on_without_it = released.receive_for(20s).value_or(false);
        return std::make_unique<FakeStore>();
      },
      "dev.varn.test");
  ASSERT_TRUE(std::move(release).send(true));
  auto store = opening.take();
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_EQ((*store)->document().actor_id()[0], 7);
  EXPECT_TRUE(went_on_without_it);
  EXPECT_NE(hook_thread, std::this_thread::get_id());
  EXPECT_EQ(opened_for, "dev.varn.test");
}

TEST(StoreOpening, AFailureComesBackWordForWordAndOnlyOnce) {
  StoreOpening opening(
      [](std::string_view) -> StoreOpening::Result { return std::unexpected("database is locked"); }, "dev.varn.test");
  const auto first = opening.take();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), "database is locked");
  const auto second = opening.take();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "the document store was handed over already");
}

TEST(StoreOpening, AStoreNobodyTookIsClosedWhenTheOpeningGoes) {
  std::atomic<bool> closed = false;
  std::atomic<bool> hook_done = false;
  {
    StoreOpening opening(
        [&](std::string_view) -> StoreOpening::Result {
          std::this_thread::sleep_for(50ms);  // still running when the opening is dropped
          hook_done = true;
          return std::make_unique<FakeStore>(&closed);
        },
        "dev.varn.test");
  }
  // The opening waited for its hook, and the store it made did not outlive it.
  EXPECT_TRUE(hook_done);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace varn_ui::app
