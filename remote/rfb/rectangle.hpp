#pragma once
// One rectangle of a FramebufferUpdate as its 12-byte header describes it, and the pieces the
// decoders share: the work limits and the clipped spans they paint.
#include <algorithm>
#include <cstdint>
#include <span>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/decoder_state.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/pixel_format.hpp"
#include "remote/rfb/wire.hpp"

namespace remote::rfb {

struct RectangleHeader {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::int32_t encoding = 0;
};


inline constexpr std::uint64_t kMaxPixelWork = 16'777'216;  // pixels
inline constexpr std::uint64_t kMaxRawBytes = 67'108'864;   // 64 MiB
inline constexpr std::uint32_t kMaxRreSubrectangles = 1'000'000;
inline constexpr std::uint16_t kMaxRectanglesPerUpdate = 4096;
// With LastRect the server may leave the count open: the update ends at its LastRect.
inline constexpr std::uint16_t kRectangleCountUntilLastRect = 0xffff;
// Tight's compact length is at most 22 bits; a JPEG rectangle is at most this many bytes.
inline constexpr std::uint32_t kMaxTightDataBytes = 4'194'303;

inline std::uint64_t area(std::uint16_t width, std::uint16_t height) {
  return std::uint64_t{width} * height;
}

// How many of `length` pixels starting at `origin` fall inside [0, limit). Destination
// coordinates saturate at 65,535, which is never inside a framebuffer (its sides are at most
// 65,535 pixels), so clipping gives exactly the pixels a bounds-checked write would keep.
inline std::uint32_t visible_length(std::uint32_t origin, std::uint32_t length, std::uint32_t limit) {
  return origin >= limit ? 0 : std::min(length, limit - origin);
}

// Paints `count` pixels of one colour from (x, y) rightwards, clipped to the framebuffer.
void fill_span(Framebuffer& framebuffer, std::uint32_t x, std::uint32_t y, std::uint32_t count,
               const Rgba& colour);

// Tight, ZRLE and Hextile paint only rectangles that lie wholly inside the framebuffer: the
// servers that send them never send any other, so anything else is malformed.
Result<void> require_inside(const Framebuffer& framebuffer, const RectangleHeader& rect, const char* encoding);

Result<void> decode_raw(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                        const RectangleHeader& rect);
Result<void> decode_copy_rect(ByteStream& stream, Framebuffer& framebuffer, const RectangleHeader& rect);
Result<void> decode_rre(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                        const RectangleHeader& rect);
Result<void> decode_hextile(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                            const RectangleHeader& rect, DecoderState& state);
Result<void> decode_zrle(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                         const RectangleHeader& rect, DecoderState& state);
Result<void> decode_tight(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                          const RectangleHeader& rect, DecoderState& state);

}  // namespace remote::rfb
