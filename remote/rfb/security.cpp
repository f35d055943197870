#include "remote/rfb/security.hpp"

#include <algorithm>
#include <vector>

#include "platform/base/utf8.hpp"
#include "remote/rfb/vnc_auth.hpp"
#include "remote/rfb/wire.hpp"

namespace remote::rfb {

namespace {

constexpr std::size_t kReasonChunk = 64 * 1024;

constexpr const char* kNoReasonText = "authentication failed";

Result<void> read_security_result(ByteStream& stream, std::uint8_t minor) {
  auto result = wire::read_u32(stream);
  if (!result) {
    return std::unexpected(result.error());
  }
  if (*result == 0) {
    return {};
  }
  // Only 3.8 follows a failure with a reason: waiting for one from an older server would leave
  // the session hanging on a silent socket instead of reporting the failure.
  if (minor < 8) {
    return fail(ErrorKind::permission_denied, kNoReasonText);
  }
  auto reason = read_reason_string(stream);
  return fail(ErrorKind::permission_denied, reason ? *reason : kNoReasonText);
}

Result<void> answer_vnc_auth(ByteStream& stream, std::uint8_t minor, const std::optional<varn_base::SecretString>& password) {
  auto challenge = wire::read_array<16>(stream);
  if (!challenge) {
    return std::unexpected(challenge.error());
  }
  const auto response = vnc_auth_response(*challenge, password ? password->view() : std::string_view());
  if (auto sent = stream.write_all(response); !sent) {
    return sent;
  }
  return read_security_result(stream, minor);
}

// 3.7 and 3.8: the server lists the types, we pick one.
Result<std::uint8_t> choose_offered_type(ByteStream& stream) {
  auto count = wire::read_u8(stream);
  if (!count) {
    return std::unexpected(count.error());
  }
  if (*count == 0) {
    auto reason = read_reason_string(stream);
    if (!reason) {
      return std::unexpected(reason.error());
    }
    return fail(ErrorKind::permission_denied, std::move(*reason));
  }
  std::vector<std::uint8_t> offered(*count);
  if (auto read = stream.read_exact(offered); !read) {
    return std::unexpected(read.error());
  }
  // None wins even when a password is configured.
  for (std::uint8_t wanted : {kSecurityNone, kSecurityVncAuth}) {
    if (std::ranges::find(offered, wanted) != offered.end()) {
      const std::uint8_t choice[1] = {wanted};
      if (auto sent = stream.write_all(choice); !sent) {
        return std::unexpected(sent.error());
      }
      return wanted;
    }
  }
  return fail(ErrorKind::unsupported, "no supported VNC security type");
}

}  // namespace

Result<std::string> read_reason_string(ByteStream& stream) {
  auto length = wire::read_u32(stream);
  if (!length) {
    return std::unexpected(length.error());
  }
  if (*length > kMaxReasonBytes) {
    return invalid_data("RFB reason string exceeds the 1 MiB limit");
  }
  // Grows as the bytes arrive rather than trusting the length up front.
  std::string bytes;
  while (bytes.size() < *length) {
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + std::min<std::size_t>(kReasonChunk, *length - old_size));
    auto read = stream.read_exact(
        std::span(reinterpret_cast<std::uint8_t*>(bytes.data()) + old_size, bytes.size() - old_size));
    if (!read) {
      return std::unexpected(read.error());
    }
  }
  return varn_base::utf8::lossy(bytes);
}

Result<void> perform_security_handshake(ByteStream& stream, std::uint8_t minor,
                                        const std::optional<varn_base::SecretString>& password) {
  std::uint8_t type = 0;
  if (minor == 3) {
    auto decided = wire::read_u32(stream);
    if (!decided) {
      return std::unexpected(decided.error());
    }
    // The server decides with a 32-bit value; one that does not fit a type byte is no type
    // we know (its low byte must not pass for None or VNC Authentication).
    if (*decided > 0xff) {
      return fail(ErrorKind::unsupported, "unhandled security type " + std::to_string(*decided));
    }
    type = static_cast<std::uint8_t>(*decided);
  } else {
    auto chosen = choose_offered_type(stream);
    if (!chosen) {
      return std::unexpected(chosen.error());
    }
    type = *chosen;
  }
  switch (type) {
    case kSecurityNone:
      return minor == 8 ? read_security_result(stream, minor) : Result<void>{};
    case kSecurityVncAuth:
      return answer_vnc_auth(stream, minor, password);
    default:
      return fail(ErrorKind::unsupported, "unhandled security type " + std::to_string(type));
  }
}

}  // namespace remote::rfb
