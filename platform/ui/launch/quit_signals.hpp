#pragma once
// SIGTERM and SIGINT as a request to close the window, read by the event loop instead of
// handled asynchronously: the loop ends normally, the application and its store are dropped,
// and the process exits 0. No handler and no global flag are involved: the signals are blocked
// in the UI thread (threads started afterwards inherit the mask, so none of them is picked to
// take the default action) and read from a signalfd.
#include <signal.h>

#include <expected>
#include <string>

#include "platform/base/unique_fd.hpp"

namespace varn_ui::launch {

class QuitSignals {
 public:
  // Call before any thread the application may start.
  static std::expected<QuitSignals, std::string> watch();
  // Discards signals that arrived unread and restores the previous mask.
  ~QuitSignals();
  QuitSignals(QuitSignals&& other) noexcept;
  QuitSignals& operator=(QuitSignals&&) = delete;
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;

  // Never waits: whether SIGTERM or SIGINT arrived since the last call.
  bool received();

 private:
  QuitSignals(varn_base::UniqueFd fd, const sigset_t& previous) : fd_(std::move(fd)), previous_(previous) {}

  varn_base::UniqueFd fd_;
  sigset_t previous_{};
};

}  // namespace varn_ui::launch
