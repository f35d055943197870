/*
 * Turns a picture quality into the list of encoding numbers to offer, and into a display name. The
 * optional JPEG level decides whether a JPEG entry appears at all; the rest of the list is the
 * same for each quality.
 */
#include "remote/rfb/encoding_list.hpp"

#include "remote/rfb/encodings.hpp"

namespace remote::rfb {

namespace {
// zlib effort on the server: TigerVNC's own viewer default, a good trade of server CPU for bytes.
constexpr int kCompressLevel = 2;
}  // namespace

std::optional<int> jpeg_quality(VncQuality quality) {
  switch (quality) {
    case VncQuality::lossless:
      return std::nullopt;
    case VncQuality::high:
      return 8;
    case VncQuality::medium:
      return 6;
    case VncQuality::low:
      return 3;
  }
  // Reached only by a value outside the enumerators, which then offers no JPEG.
  return std::nullopt;
}

std::vector<std::int32_t> offered_encodings(VncQuality quality) {
  std::vector<std::int32_t> list = {kEncodingTight, kEncodingZrle, kEncodingHextile,
                                    kEncodingCopyRect, kEncodingRre, kEncodingRaw};
  if (auto jpeg = jpeg_quality(quality)) {
    // High gives -32 + 8 = -24, low gives -32 + 3 = -29.
    list.push_back(kPseudoJpegQuality0 + *jpeg);
  }
  // The compression entry comes to -256 + 2 = -254.
  list.insert(list.end(), {kPseudoCompressLevel0 + kCompressLevel, kPseudoLastRect, kPseudoDesktopSize,
                           kPseudoExtendedDesktopSize, kPseudoCursor, kPseudoXCursor, kPseudoExtendedClipboard});
  return list;
}

std::string_view quality_name(VncQuality quality) {
  switch (quality) {
    case VncQuality::lossless:
      return "Lossless";
    case VncQuality::high:
      return "High";
    case VncQuality::medium:
      return "Medium";
    case VncQuality::low:
      return "Low";
  }
  return "High";
}

}  // namespace remote::rfb
