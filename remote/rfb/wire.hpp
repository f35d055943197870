/*
 * Converts between native integers and their wire bytes, either in memory through the load and
 * store helpers or straight from a ByteStream. The integer readers go through read_array, which
 * fetches a fixed number of bytes into a local array, and they pass its error on unchanged. A
 * value is therefore returned only after all of its bytes have arrived.
 */
#pragma once
// Big-endian fields, as every multi-byte integer on the RFB wire is.
#include <array>
#include <cstdint>
#include <span>

#include "remote/rfb/byte_stream.hpp"

namespace remote::rfb::wire {

inline std::uint16_t load_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}
// Each shifted byte is widened to 32 unsigned bits first: as a promoted int, a first byte of 0x80
// or more would reach the sign bit when shifted by 24.
inline std::uint32_t load_u32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}
inline void store_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value >> 8);
  at[1] = static_cast<std::uint8_t>(value);
}
inline void store_u32(std::uint8_t* at, std::uint32_t value) {
  store_u16(at, static_cast<std::uint16_t>(value >> 16));
  store_u16(at + 2, static_cast<std::uint16_t>(value));
}

template <std::size_t N>
Result<std::array<std::uint8_t, N>> read_array(ByteStream& stream) {
  std::array<std::uint8_t, N> bytes;
  if (auto read = stream.read_exact(bytes); !read) {
    return std::unexpected(read.error());
  }
  return bytes;
}

inline Result<std::uint8_t> read_u8(ByteStream& stream) {
  auto bytes = read_array<1>(stream);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return (*bytes)[0];
}
inline Result<std::uint16_t> read_u16(ByteStream& stream) {
  auto bytes = read_array<2>(stream);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return load_u16(bytes->data());
}
inline Result<std::uint32_t> read_u32(ByteStream& stream) {
  auto bytes = read_array<4>(stream);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return load_u32(bytes->data());
}

// 16-bit coordinate addition that stops at 65,535 instead of wrapping to the other edge.
inline std::uint16_t saturating_add(std::uint16_t a, std::uint32_t b) {
  // The sum is formed in 32 bits, so 65,000 + 1,000 is held as 66,000 and comes back as 65,535.
  // This relies on b being at most 2^32 - 65,536.
  const std::uint32_t sum = a + b;
  return sum > 0xffff ? std::uint16_t{0xffff} : static_cast<std::uint16_t>(sum);
}

}  // namespace remote::rfb::wire
