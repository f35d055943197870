#pragma once
// Lossy UTF-8 decoding for texts a server sends: invalid sequences become U+FFFD.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace remote::rfb {

std::string utf8_lossy(std::string_view bytes);

// The first code point of valid UTF-8 text; nothing for empty or invalid text.
std::optional<std::uint32_t> first_code_point(std::string_view text);

}  // namespace remote::rfb
