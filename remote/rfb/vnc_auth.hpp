#pragma once
// The VNC Authentication response: the 16-byte challenge encrypted as two single-DES blocks
// under a key made from the first eight password bytes, each bit-reversed.
#include <array>
#include <cstdint>
#include <string_view>

namespace remote::rfb {

using VncChallenge = std::array<std::uint8_t, 16>;

std::array<std::uint8_t, 8> vnc_auth_key(std::string_view password);
VncChallenge vnc_auth_response(const VncChallenge& challenge, std::string_view password);

}  // namespace remote::rfb
