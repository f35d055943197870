/*
 * Parses the server's cut-text messages and builds the client's. The sign of the length field
 * picks the form: zero or more means Latin-1 bytes, while a negative value means an extended
 * payload of that magnitude, starting with flags. After a successful read, refusals included, the
 * stream stands at the next message; after an error it may stand in the middle of one. The
 * encoders share one header builder and append their payload to it.
 */
#include "remote/rfb/clipboard.hpp"

#include <zlib.h>

#include "platform/base/utf8.hpp"
#include "remote/rfb/wire.hpp"
#include "remote/rfb/zlib_reader.hpp"

namespace remote::rfb {

namespace {

constexpr std::uint8_t kClientCutText = 6;
using namespace extended_clipboard;

std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only when an LF follows, so a lone CR survives: "a\r\nb\rc" becomes "a\nb\rc".
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i];
    }
  }
  return out;
}

std::string lf_to_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Looking back one character keeps an existing CRLF from gaining a second CR: "a\nb\r\n"
    // becomes "a\r\nb\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      out += '\r';
    }
    out += text[i];
  }
  return out;
}

// Writes the type, three zero bytes and the length, leaving the payload to the caller. Nothing
// compares the two, so `length` must match what is appended later. A negative length keeps its
// two's complement bits: -8 is stored as 0xfffffff8.
std::vector<std::uint8_t> cut_text_message(std::int32_t length, std::size_t payload_reserve) {
  std::vector<std::uint8_t> bytes(8);
  bytes.reserve(8 + payload_reserve);
  bytes[0] = kClientCutText;
  wire::store_u32(&bytes[4], static_cast<std::uint32_t>(length));
  return bytes;
}

void append_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  const std::size_t at = bytes.size();
  bytes.resize(at + 4);
  // The address is taken after the resize, which may move the storage.
  wire::store_u32(&bytes[at], value);
}

Result<std::string> read_text(ByteStream& stream, std::size_t length) {
  std::string text(length, '\0');
  if (auto read = stream.read_exact(std::span(reinterpret_cast<std::uint8_t*>(text.data()), length)); !read) {
    return std::unexpected(read.error());
  }
  return text;
}

// Expects the decompressed data to start with a 4-byte size, then the text. It may return with
// part of the block unread; the caller drops the rest.
Result<ServerCutText> read_provided_text(ZlibReader& zlib, std::uint32_t flags) {
  ExtendedCutText message{flags, {}, {}};
  if ((flags & kText) == 0) {
    return message;
  }
  std::array<std::uint8_t, 4> size_bytes;
  if (auto read = zlib.read(size_bytes); !read) {
    return std::unexpected(read.error());
  }
  const std::uint32_t size = wire::load_u32(size_bytes.data());
  // Tested before the string is allocated, so a claimed size cannot force a huge allocation:
  // 1048577 passes, 1048578 is refused.
  if (size > kMaxClipboardBytes + 1) {  // the text and its closing NUL
    return RefusedCutText{size};
  }
  std::string text(size, '\0');
  if (auto read = zlib.read(std::span(reinterpret_cast<std::uint8_t*>(text.data()), size)); !read) {
    return std::unexpected(read.error());
  }
  // Cuts at the first NUL, which removes the closing one and whatever follows it; text without a
  // NUL is kept whole.
  if (const auto nul = text.find('\0'); nul != std::string::npos) {
    text.resize(nul);
  }
  message.utf8 = crlf_to_lf(varn_base::utf8::lossy(text));
  return message;
}

Result<ServerCutText> read_extended(ByteStream& stream, std::uint32_t length) {
  // The flags take four bytes; without this test the subtraction below would wrap to nearly 4 GiB.
  if (length < 4) {
    return invalid_data("RFB extended clipboard message is too short");
  }
  auto flags = wire::read_u32(stream);
  if (!flags) {
    return std::unexpected(flags.error());
  }
  std::uint32_t left = length - 4;
  // Caps must be tested first: such a message also sets action bits like kProvide to list what is
  // supported, and would otherwise be read as compressed data.
  if ((*flags & kCaps) != 0) {
    ExtendedCutText caps{*flags, {}, {}};
    // Sizes follow in bit order, one per format bit set. The loop ends early when under four bytes
    // are left, so `sizes` can be shorter than the list of formats.
    for (std::uint32_t bit = 0; bit < 16 && left >= 4; ++bit) {
      if ((*flags & (1u << bit)) != 0) {
        auto size = wire::read_u32(stream);
        if (!size) {
          return std::unexpected(size.error());
        }
        caps.sizes.push_back(*size);
        left -= 4;
      }
    }
    if (auto skipped = skip_exact(stream, left); !skipped) {
      return std::unexpected(skipped.error());
    }
    return caps;
  }
  if ((*flags & kProvide) != 0) {
    // Each provide message is a zlib stream of its own.
    ZlibReader zlib;
    zlib.begin_block(stream, left);
    auto text = read_provided_text(zlib, *flags);
    if (!text) {
      return text;
    }
    // A refused text also arrives here as a successful result, so its unread bytes are dropped as
    // well.
    if (auto skipped = zlib.skip_rest_of_block(); !skipped) {
      return std::unexpected(skipped.error());
    }
    return text;
  }
  if (auto skipped = skip_exact(stream, left); !skipped) {
    return std::unexpected(skipped.error());
  }
  return ExtendedCutText{*flags, {}, {}};
}

}  // namespace

std::string latin1_to_utf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      // The top two bits go in the lead byte and the low six in the next: 0xE9 becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return out;
}

std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto scalar = varn_base::utf8::decode_next(utf8, at);
    if (!scalar) {
      // The loop header has no increment, so a malformed byte is stepped over here to keep the
      // loop moving.
      ++at;
      continue;
    }
    if (*scalar <= 0xFF) {
      out += static_cast<char>(*scalar);
    }
  }
  return out;
}

Result<ServerCutText> read_server_cut_text(ByteStream& stream) {
  auto head = wire::read_array<7>(stream);  // 3 padding, length
  if (!head) {
    return std::unexpected(head.error());
  }
  const auto length = static_cast<std::int32_t>(wire::load_u32(&(*head)[3]));
  if (length < 0) {
    // Widened before negating, because -2147483648 has no positive 32-bit counterpart.
    return read_extended(stream, static_cast<std::uint32_t>(-static_cast<std::int64_t>(length)));
  }
  const auto bytes = static_cast<std::uint32_t>(length);
  if (bytes > kMaxClipboardBytes) {
    if (auto skipped = skip_exact(stream, bytes); !skipped) {
      return std::unexpected(skipped.error());
    }
    return RefusedCutText{bytes};
  }
  auto text = read_text(stream, bytes);
  if (!text) {
    return std::unexpected(text.error());
  }
  return PlainCutText{latin1_to_utf8(*text)};
}

std::vector<std::uint8_t> encode_plain_cut_text(std::string_view utf8) {
  const std::string latin1 = utf8_to_latin1(utf8);
  auto bytes = cut_text_message(static_cast<std::int32_t>(latin1.size()), latin1.size());
  bytes.insert(bytes.end(), latin1.begin(), latin1.end());
  return bytes;
}

std::vector<std::uint8_t> encode_extended_caps() {
  // Eight bytes: the flags and one size, since kText is the only format bit set.
  auto bytes = cut_text_message(-8, 8);
  append_u32(bytes, kCaps | kRequest | kPeek | kNotify | kProvide | kText);
  append_u32(bytes, static_cast<std::uint32_t>(kMaxClipboardBytes));
  return bytes;
}

std::vector<std::uint8_t> encode_extended_flags(std::uint32_t flags) {
  auto bytes = cut_text_message(-4, 4);
  append_u32(bytes, flags);
  return bytes;
}

std::vector<std::uint8_t> encode_extended_provide(std::string_view utf8) {
  std::vector<std::uint8_t> plain;
  const std::string text = lf_to_crlf(utf8);
  // The size counts the closing NUL: "a\n" becomes CRLF text of three bytes, so 4 is stored.
  append_u32(plain, static_cast<std::uint32_t>(text.size() + 1));
  plain.insert(plain.end(), text.begin(), text.end());
  plain.push_back(0);
  uLongf packed_size = compressBound(static_cast<uLong>(plain.size()));
  std::vector<std::uint8_t> packed(packed_size);
  // compress2 fails only for lack of memory or a too small buffer, neither possible here.
  (void)compress2(packed.data(), &packed_size, plain.data(), static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION);
  // compress2 takes the capacity in packed_size and puts the real length there, so the unused tail
  // is cut off.
  packed.resize(packed_size);
  // The length covers the four flag bytes too, though they stay outside the compressed data.
  auto bytes = cut_text_message(-static_cast<std::int32_t>(4 + packed.size()), 4 + packed.size());
  append_u32(bytes, kProvide | kText);
  bytes.insert(bytes.end(), packed.begin(), packed.end());
  return bytes;
}

}  // namespace remote::rfb
