/*
 * Offers changes the document store refused to it again, in two ways that both go through
 * persist_pending. The window loop's way acts when a period has passed and keeps its due time and
 * last reported line between calls, so an unchanged failure stays silent. The way used at quit
 * blocks, trying and sleeping in turn.
 */
#include "platform/ui/persist/pending_writes.hpp"

#include <thread>

namespace varn_ui::persist {
namespace {

constexpr auto flush_pause = std::chrono::milliseconds(50);

std::string unstored_text(const varn_doc::Document& document, const std::string& why) {
  const std::size_t waiting = document.changes().size() - document.persisted_count();
  return std::to_string(waiting) + (waiting == 1 ? " change is" : " changes are") +
         " not in the document store yet (" + why + ")";
}

}  // namespace

std::optional<std::string> PendingWrites::retry_pending(varn_doc::Document& document, Clock::time_point now) {
  if (!document.has_unpersisted_changes()) {
    next_try_.reset();
    if (last_reported_.empty()) {
      return std::nullopt;
    }
    last_reported_.clear();
    return "every change is in the document store again";
  }
  // The write that failed was just now: the first retry waits a period.
  if (!next_try_) {
    next_try_ = now + period_;
  }
  if (now < *next_try_) {
    return std::nullopt;
  }
  // Set before the try, so a refusal also waits a full period. After a success the recursive call
  // finds nothing waiting, or stops at this later time.
  next_try_ = now + period_;
  auto stored = document.persist_pending();
  if (stored) {
    return retry_pending(document, now);
  }
  std::string line = unstored_text(document, stored.error()) + "; trying again";
  // The line holds the count, so one more waiting change is reported even when the reason is the
  // same.
  if (line == last_reported_) {
    return std::nullopt;
  }
  last_reported_ = line;
  return line;
}

std::expected<void, std::string> PendingWrites::flush(varn_doc::Document& document, Clock::time_point deadline) {
  for (;;) {
    auto stored = document.persist_pending();
    if (stored) {
      return {};
    }
    // The try comes first, so even a deadline already passed gets one.
    if (Clock::now() + flush_pause > deadline) {
      return std::unexpected(unstored_text(document, stored.error()) + " and are lost");
    }
    std::this_thread::sleep_for(flush_pause);
  }
}

}  // namespace varn_ui::persist
