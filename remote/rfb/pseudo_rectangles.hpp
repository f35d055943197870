#pragma once
// The pseudo-rectangles a server answers pseudo-encodings with: a new cursor image (Cursor, X
// cursor) and a new desktop size (DesktopSize, ExtendedDesktopSize, the latter also answering
// our own resize requests). They carry no framebuffer pixels.
#include <cstdint>
#include <string>
#include <vector>

#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/pixel_format.hpp"

namespace remote::rfb {

struct RectangleHeader;

// Larger cursors are refused: no real pointer image comes close.
inline constexpr std::uint16_t kMaxCursorSide = 512;

// The remote pointer's image: RGBA rows, alpha 255 where the mask is set and 0 elsewhere.
// An empty image (no pixels) hides the pointer.
struct CursorImage {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t hotspot_x = 0;
  std::uint16_t hotspot_y = 0;
  std::vector<std::uint8_t> rgba;

  bool hidden() const { return width == 0 || height == 0; }
  friend bool operator==(const CursorImage&, const CursorImage&) = default;
};

// One screen of an ExtendedDesktopSize layout.
struct Screen {
  std::uint32_t id = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t flags = 0;
  friend bool operator==(const Screen&, const Screen&) = default;
};

// Who changed the desktop size, as ExtendedDesktopSize says (plain DesktopSize is the server).
enum class ResizeOrigin : std::uint16_t { server = 0, this_client = 1, other_client = 2 };

// ExtendedDesktopSize status codes for a request; anything but `ok` left the size as it was.
enum class ResizeStatus : std::uint16_t {
  ok = 0,
  prohibited = 1,
  out_of_resources = 2,
  invalid_layout = 3,
};

struct DesktopSizeChange {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  bool extended = false;  // ExtendedDesktopSize: the server takes SetDesktopSize requests
  ResizeOrigin origin = ResizeOrigin::server;
  std::uint16_t status = 0;
  std::vector<Screen> screens;

  bool resizes() const { return status == 0; }
  friend bool operator==(const DesktopSizeChange&, const DesktopSizeChange&) = default;
};

// The status line text for a refused request: "Resize refused: ...".
std::string describe_resize_status(std::uint16_t status);

Result<CursorImage> read_cursor(ByteStream& stream, const PixelFormat& format, const RectangleHeader& rect);
Result<CursorImage> read_x_cursor(ByteStream& stream, const RectangleHeader& rect);
Result<DesktopSizeChange> read_extended_desktop_size(ByteStream& stream, const RectangleHeader& rect);

}  // namespace remote::rfb
