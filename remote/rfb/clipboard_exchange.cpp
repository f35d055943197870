/*
 * Maps each parsed server message to replies, text for the embedder or a notice, and chooses how
 * local text leaves. The caller has to send the returned messages. Until the server's caps arrive,
 * local text goes out plain and is not kept; from then on it is stored, so that later requests and
 * peeks can be answered from it.
 */
#include "remote/rfb/clipboard_exchange.hpp"

#include <variant>

namespace remote::rfb {

using namespace extended_clipboard;

ClipboardExchange::Outcome ClipboardExchange::on_server_cut_text(const ServerCutText& message) {
  if (const auto* plain = std::get_if<PlainCutText>(&message)) {
    return {{}, plain->utf8, std::nullopt};
  }
  if (std::holds_alternative<RefusedCutText>(message)) {
    return {{}, std::nullopt, kClipboardTooLargeReceivedText};
  }
  return on_extended(std::get<ExtendedCutText>(message));
}

ClipboardExchange::Outcome ClipboardExchange::on_extended(const ExtendedCutText& message) {
  Outcome outcome;
  const std::uint32_t flags = message.flags;
  if ((flags & kCaps) != 0) {
    server_flags_ = flags;
    outcome.replies.push_back(encode_extended_caps());
    return outcome;
  }
  if ((flags & kProvide) != 0) {
    if ((flags & kText) != 0) {
      outcome.remote_text = message.utf8;
    }
    return outcome;
  }
  // These three tests are independent, so one message can draw several replies. A request is left
  // unanswered while no local text is held, whereas a peek then gets a notify without kText.
  if ((flags & kNotify) != 0 && (flags & kText) != 0) {
    outcome.replies.push_back(encode_extended_flags(kRequest | kText));
  }
  if ((flags & kRequest) != 0 && (flags & kText) != 0 && local_text_) {
    outcome.replies.push_back(encode_extended_provide(*local_text_));
  }
  if ((flags & kPeek) != 0) {
    outcome.replies.push_back(encode_extended_flags(kNotify | (local_text_ ? kText : 0u)));
  }
  return outcome;
}

std::vector<ClipboardExchange::Message> ClipboardExchange::on_local_text(std::string utf8) {
  if (!server_flags_) {
    return {encode_plain_cut_text(utf8)};
  }
  local_text_ = std::move(utf8);
  // Announcing lets the server fetch the text only when something there pastes it.
  if ((*server_flags_ & kNotify) != 0) {
    return {encode_extended_flags(kNotify | kText)};
  }
  // Without notify support the server would not learn of the text, so it is sent at once.
  return {encode_extended_provide(*local_text_)};
}

}  // namespace remote::rfb
