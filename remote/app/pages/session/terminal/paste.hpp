#pragma once
// Pasting into the shell: the bytes a paste sends, and the queue that feeds a paste of any size
// to the session's bounded input queue a message at a time, so the window never waits and no
// byte is dropped when the queue is full (the rest goes out on later turns).
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace remote::app::pages::session::terminal {

inline constexpr std::string_view kPasteStart = "\x1b[200~";
inline constexpr std::string_view kPasteEnd = "\x1b[201~";

// With bracketed paste: the text between the start and end markers, with any marker inside it
// taken out (pasted text must not end the paste early). Without: line feeds (and CR LF pairs)
// become carriage returns, as typed Enter keys would be.
std::string paste_bytes(std::string_view text, bool bracketed);

class PasteQueue {
 public:
  // Sends at most this much per message: the input queue's limit.
  explicit PasteQueue(std::size_t message_bytes) : message_bytes_(message_bytes) {}

  void add(std::string_view bytes) { pending_.append(bytes); }
  bool pending() const { return sent_ < pending_.size(); }
  std::size_t pending_bytes() const { return pending_.size() - sent_; }
  void clear() {
    pending_.clear();
    sent_ = 0;
  }

  // Offers messages in order until `send` refuses one (false: the queue is full, try later).
  void pump(const std::function<bool(std::string)>& send);

 private:
  std::size_t message_bytes_;
  std::string pending_;
  std::size_t sent_ = 0;
};

}  // namespace remote::app::pages::session::terminal
