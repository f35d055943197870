#pragma once
// Clipboard text on the wire, both ways. The plain cut-text messages carry Latin-1; with the
// Extended Clipboard pseudo-encoding (a negative length marks the extended form) they carry
// flags and, for "provide", zlib-compressed UTF-8 with CRLF line ends and a closing NUL.
// Text is capped at 1 MiB each way: a larger clipboard is refused whole, never cut short.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "remote/rfb/byte_stream.hpp"

namespace remote::rfb {

inline constexpr std::size_t kMaxClipboardBytes = 1024 * 1024;
inline constexpr const char* kClipboardTooLargeToSendText = "Clipboard not sent: it is larger than 1 MiB";
inline constexpr const char* kClipboardTooLargeReceivedText = "Remote clipboard ignored: it is larger than 1 MiB";

namespace extended_clipboard {
inline constexpr std::uint32_t kText = 1u << 0;
inline constexpr std::uint32_t kFormatMask = 0xffffu;
inline constexpr std::uint32_t kCaps = 1u << 24;
inline constexpr std::uint32_t kRequest = 1u << 25;
inline constexpr std::uint32_t kPeek = 1u << 26;
inline constexpr std::uint32_t kNotify = 1u << 27;
inline constexpr std::uint32_t kProvide = 1u << 28;
}  // namespace extended_clipboard

// Latin-1 bytes as UTF-8.
std::string latin1_to_utf8(std::string_view latin1);
// UTF-8 as Latin-1; characters above U+00FF and malformed bytes are left out.
std::string utf8_to_latin1(std::string_view utf8);

// What one ServerCutText held.
struct PlainCutText {
  std::string utf8;
};
struct RefusedCutText {
  std::uint64_t bytes = 0;  // what the server announced
};
struct ExtendedCutText {
  std::uint32_t flags = 0;
  std::string utf8;                   // with kProvide and kText: the text, LF line ends
  std::vector<std::uint32_t> sizes;   // with kCaps: the largest size per announced format
};
using ServerCutText = std::variant<PlainCutText, RefusedCutText, ExtendedCutText>;

// Everything after the message type; the whole payload is always consumed.
Result<ServerCutText> read_server_cut_text(ByteStream& stream);

// ClientCutText messages. `utf8` must be at most kMaxClipboardBytes (the session checks).
std::vector<std::uint8_t> encode_plain_cut_text(std::string_view utf8);
// An extended message with only flags (caps adds our 1 MiB text limit).
std::vector<std::uint8_t> encode_extended_caps();
std::vector<std::uint8_t> encode_extended_flags(std::uint32_t flags);
std::vector<std::uint8_t> encode_extended_provide(std::string_view utf8);

}  // namespace remote::rfb
