#include "remote/rfb/vnc_auth.hpp"

#include <nettle/des.h>

#include <cstring>

namespace remote::rfb {

namespace {

std::uint8_t reverse_bits(std::uint8_t byte) {
  std::uint8_t reversed = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (byte & (1u << bit)) {
      reversed |= static_cast<std::uint8_t>(0x80u >> bit);
    }
  }
  return reversed;
}

}  // namespace

std::array<std::uint8_t, 8> vnc_auth_key(std::string_view password) {
  std::array<std::uint8_t, 8> key{};
  for (std::size_t i = 0; i < key.size() && i < password.size(); ++i) {
    key[i] = reverse_bits(static_cast<std::uint8_t>(password[i]));
  }
  return key;
}

VncChallenge vnc_auth_response(const VncChallenge& challenge, std::string_view password) {
  auto key = vnc_auth_key(password);
  des_ctx context;
  // Reports weak keys (the all-zero key of an empty password is one) but sets them all the same,
  // and a VNC server computes with whatever key the password gives: the answer is ignored.
  (void)des_set_key(&context, key.data());
  VncChallenge response;
  des_encrypt(&context, challenge.size(), response.data(), challenge.data());
  // The key and its schedule are the password in another form.
  explicit_bzero(key.data(), key.size());
  explicit_bzero(&context, sizeof context);
  return response;
}

}  // namespace remote::rfb
