#pragma once
// The session's side of the clipboard conversation, without I/O: what the server's cut-text
// messages mean for the embedder and what to answer, and how local text goes out. Plain
// servers get Latin-1 ClientCutText; once a server announces Extended Clipboard, local text
// is announced (notify) and handed over when the server asks (request), and remote text is
// asked for as soon as it is announced.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "remote/rfb/clipboard.hpp"

namespace remote::rfb {

class ClipboardExchange {
 public:
  using Message = std::vector<std::uint8_t>;

  struct Outcome {
    std::vector<Message> replies;
    std::optional<std::string> remote_text;  // new remote clipboard text
    std::optional<std::string> notice;       // for the status line
  };

  Outcome on_server_cut_text(const ServerCutText& message);
  // `utf8` is at most kMaxClipboardBytes.
  std::vector<Message> on_local_text(std::string utf8);

  bool extended() const { return server_flags_.has_value(); }

 private:
  Outcome on_extended(const ExtendedCutText& message);

  std::optional<std::uint32_t> server_flags_;  // the server's extended capabilities
  std::optional<std::string> local_text_;
};

}  // namespace remote::rfb
