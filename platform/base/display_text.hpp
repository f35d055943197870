#pragma once
// Text a peer sent (a server's refusal reason, banner or error) made safe to show: it reaches
// a status line and the tools' terminal output, so it must not carry escape sequences, break
// lines, or run on for a mebibyte.
#include <cstddef>
#include <string>
#include <string_view>

namespace varn_base::text {

inline constexpr std::size_t kDisplayTextBytes = 512;

// Decodes `bytes` leniently (a malformed byte becomes U+FFFD), turns tabs and line breaks into
// spaces, drops every other control character (C0, DEL and C1), and keeps at most `max_bytes`
// bytes, cut at a character boundary and ended with "…" when something was cut.
std::string for_display(std::string_view bytes, std::size_t max_bytes = kDisplayTextBytes);

}  // namespace varn_base::text
