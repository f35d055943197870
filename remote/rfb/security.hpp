#pragma once
// The security handshake for RFB 3.3, 3.7 and 3.8: None or VNC Authentication, nothing else.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/secret_string.hpp"
#include "remote/rfb/byte_stream.hpp"

namespace remote::rfb {

inline constexpr std::uint8_t kSecurityNone = 1;
inline constexpr std::uint8_t kSecurityVncAuth = 2;

// A refusal's reason text is read whole; its 32-bit length is bounded so that a peer cannot
// make us hold more than this.
inline constexpr std::uint32_t kMaxReasonBytes = 1024 * 1024;

// u32 length then that many bytes, decoded as UTF-8 with bad sequences replaced by U+FFFD. A
// length over kMaxReasonBytes fails before any reason byte is read.
Result<std::string> read_reason_string(ByteStream& stream);

// `minor` is the negotiated minor version (3, 7 or 8). An absent password is the empty one.
Result<void> perform_security_handshake(ByteStream& stream, std::uint8_t minor,
                                        const std::optional<varn_base::SecretString>& password);

}  // namespace remote::rfb
