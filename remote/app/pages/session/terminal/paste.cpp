#include "remote/app/pages/session/terminal/paste.hpp"

#include <algorithm>

namespace remote::app::pages::session::terminal {
namespace {

// Takes out every marker, also one that taking out another one joins together.
std::string without_markers(std::string text) {
  for (bool found = true; found;) {
    found = false;
    for (const std::string_view marker : {kPasteStart, kPasteEnd}) {
      for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at > 0 ? at - 1 : 0)) {
        text.erase(at, marker.size());
        found = true;
      }
    }
  }
  return text;
}

}  // namespace

std::string paste_bytes(std::string_view text, bool bracketed) {
  if (bracketed) {
    return std::string(kPasteStart) + without_markers(std::string(text)) + std::string(kPasteEnd);
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;  // the line feed after it becomes the one carriage return
    }
    bytes += text[i] == '\n' ? '\r' : text[i];
  }
  return bytes;
}

void PasteQueue::pump(const std::function<bool(std::string)>& send) {
  while (pending()) {
    const std::size_t size = std::min(message_bytes_, pending_.size() - sent_);
    if (!send(pending_.substr(sent_, size))) {
      return;
    }
    sent_ += size;
  }
  clear();
}

}  // namespace remote::app::pages::session::terminal
