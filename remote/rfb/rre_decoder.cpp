// RRE: a background colour and a list of solid subrectangles. Everything is read and checked
// against the work limits before anything is painted, so a rejected rectangle leaves the
// framebuffer as it was.
#include <cstring>
#include <vector>

#include "remote/rfb/rectangle.hpp"

namespace remote::rfb {

namespace {

struct Subrectangle {
  Rgba colour;
  std::uint16_t x, y, width, height;
};

std::string over_work_limit(const char* what) {
  return std::string(what) + " exceeds the pixel work limit";
}

void fill_block(Framebuffer& framebuffer, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                std::uint16_t height, const Rgba& colour) {
  const std::uint32_t rows = visible_length(y, height, framebuffer.height());
  const std::uint32_t columns = visible_length(x, width, framebuffer.width());
  if (columns == 0) {
    return;  // otherwise each row would be visited to paint nothing
  }
  for (std::uint32_t j = 0; j < rows; ++j) {
    fill_span(framebuffer, x, y + j, columns, colour);
  }
}

}  // namespace

void fill_span(Framebuffer& framebuffer, std::uint32_t x, std::uint32_t y, std::uint32_t count,
               const Rgba& colour) {
  std::uint8_t* at = framebuffer.writable_row(static_cast<std::uint16_t>(y)) + std::size_t{x} * 4;
  std::uint32_t word;
  std::memcpy(&word, colour.data(), 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memcpy(at + std::size_t{i} * 4, &word, 4);
  }
}

Result<void> decode_rre(ByteStream& stream, Framebuffer& framebuffer, const PixelFormat& format,
                        const RectangleHeader& rect) {
  auto count = wire::read_u32(stream);
  if (!count) {
    return std::unexpected(count.error());
  }
  if (*count > kMaxRreSubrectangles) {
    return invalid_data("RFB RRE update has too many subrectangles");
  }
  if (area(rect.width, rect.height) > kMaxPixelWork) {
    return invalid_data(over_work_limit("RRE background rectangle"));
  }
  const unsigned bytes_per_pixel = format.bytes_per_pixel();
  std::array<std::uint8_t, 12> record;  // at most 4 pixel bytes + x, y, width, height
  if (auto read = stream.read_exact(std::span(record).first(bytes_per_pixel)); !read) {
    return read;
  }
  const Rgba background = decode_pixel(format, record.data());

  // Grows as records arrive: the claimed count alone never sizes an allocation.
  std::vector<Subrectangle> subrectangles;
  std::uint64_t total_area = 0;
  for (std::uint32_t i = 0; i < *count; ++i) {
    if (auto read = stream.read_exact(std::span(record).first(bytes_per_pixel + 8)); !read) {
      return read;
    }
    const std::uint8_t* fields = record.data() + bytes_per_pixel;
    Subrectangle sub{decode_pixel(format, record.data()), wire::load_u16(fields), wire::load_u16(fields + 2),
                     wire::load_u16(fields + 4), wire::load_u16(fields + 6)};
    const std::uint64_t sub_area = area(sub.width, sub.height);
    if (sub_area > kMaxPixelWork) {
      return invalid_data(over_work_limit("RRE subrectangle"));
    }
    if (sub_area == 0) {
      continue;  // paints nothing, so it costs nothing after its read
    }
    total_area += sub_area;
    if (total_area > kMaxPixelWork) {
      return invalid_data("RRE subrectangles exceed the pixel work limit");
    }
    subrectangles.push_back(sub);
  }

  fill_block(framebuffer, rect.x, rect.y, rect.width, rect.height, background);
  for (const Subrectangle& sub : subrectangles) {
    fill_block(framebuffer, wire::saturating_add(rect.x, sub.x), wire::saturating_add(rect.y, sub.y),
               sub.width, sub.height, sub.colour);
  }
  return {};
}

}  // namespace remote::rfb
