#pragma once
// The encodings the client offers, best first, for each picture quality. TigerVNC and most
// servers take the first listed real encoding as the preference and the JPEG-quality
// pseudo-encoding as permission to send JPEG at all, so Lossless simply leaves it out.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace remote::rfb {

enum class VncQuality { lossless, high, medium, low };

// The JPEG quality (0..9) a quality asks for; nothing for Lossless.
std::optional<int> jpeg_quality(VncQuality quality);

// Tight, ZRLE, Hextile, CopyRect, RRE, Raw, then the pseudo-encodings.
std::vector<std::int32_t> offered_encodings(VncQuality quality);

std::string_view quality_name(VncQuality quality);

}  // namespace remote::rfb
