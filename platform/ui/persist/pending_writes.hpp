#pragma once
// Changes the document store refused for a moment (another process holding its write lock, a
// full disk) stay in the document, and are only safe once stored: they are offered to the store
// again on a timer from the window loop, and at quit until stored or a deadline passes. Nothing
// here sleeps except `flush`, which runs once as the application ends.
#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "platform/doc/document.hpp"

namespace varn_ui::persist {

class PendingWrites {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PendingWrites(std::chrono::milliseconds period = std::chrono::seconds(1)) : period_(period) {}

  // One loop turn: when changes wait and a period has passed since the last try, tries again.
  // Answers a line to report when the outcome differs from the last one reported (the first
  // failure, a different failure, or every change stored after a failure).
  std::optional<std::string> retry_pending(varn_doc::Document& document, Clock::time_point now);

  // At quit: tries until every change is stored or `deadline` passes, pausing between tries.
  // The error says how many changes were not stored, and why.
  std::expected<void, std::string> flush(varn_doc::Document& document, Clock::time_point deadline);

 private:
  std::chrono::milliseconds period_;
  std::optional<Clock::time_point> next_try_;
  std::string last_reported_;
};

}  // namespace varn_ui::persist
