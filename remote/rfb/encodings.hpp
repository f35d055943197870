#pragma once
// The encoding numbers this client knows, real and pseudo, as SetEncodings lists them and
// rectangle headers carry them.
#include <cstdint>

namespace remote::rfb {

inline constexpr std::int32_t kEncodingRaw = 0;
inline constexpr std::int32_t kEncodingCopyRect = 1;
inline constexpr std::int32_t kEncodingRre = 2;
inline constexpr std::int32_t kEncodingHextile = 5;
inline constexpr std::int32_t kEncodingTight = 7;
inline constexpr std::int32_t kEncodingZrle = 16;

// Pseudo-encodings: announced in SetEncodings; the server answers some of them with
// pseudo-rectangles that carry no pixels.
inline constexpr std::int32_t kPseudoJpegQuality0 = -32;        // quality q is -32 + q, q in 0..9
inline constexpr std::int32_t kPseudoDesktopSize = -223;
inline constexpr std::int32_t kPseudoLastRect = -224;
inline constexpr std::int32_t kPseudoCursor = -239;
inline constexpr std::int32_t kPseudoXCursor = -240;
inline constexpr std::int32_t kPseudoCompressLevel0 = -256;     // level l is -256 + l, l in 0..9
inline constexpr std::int32_t kPseudoExtendedDesktopSize = -308;
inline constexpr std::int32_t kPseudoExtendedClipboard = static_cast<std::int32_t>(0xC0A1E5CEu);

}  // namespace remote::rfb
