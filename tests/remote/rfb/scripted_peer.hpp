#pragma once
// The server side of scripted RFB conversations in the test process: byte builders, a
// socketpair whose client end is a SocketStream, a listening 127.0.0.1 socket on a port chosen
// at run time, and reads with a generous deadline so a broken client fails a test instead of
// hanging it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/base/unique_fd.hpp"
#include "tests/support/loopback/loopback_peers.hpp"
#include "remote/rfb/error.hpp"

namespace rfb_test {

using Bytes = std::vector<std::uint8_t>;

// Big-endian byte builder: Wire().u8(0).u16(3).u32(7).text("RFB").bytes()
class Wire {
 public:
  Wire& u8(std::uint32_t v);
  Wire& u16(std::uint32_t v);
  Wire& u32(std::uint32_t v);
  Wire& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Wire& text(std::string_view s);
  Wire& raw(const Bytes& b);
  Wire& repeat(std::size_t count, std::uint8_t value);
  // A rectangle header.
  Wire& rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::int32_t encoding);
  // One pixel in the client format: blue, green, red, unused.
  Wire& pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return u8(b).u8(g).u8(r).u8(0); }
  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }

 private:
  Bytes bytes_;
};

Bytes hex(std::string_view text);  // "20 18 00 01" -> bytes

struct SocketPair {
  varn_base::UniqueFd client;
  varn_base::UniqueFd server;
};
SocketPair make_socket_pair();

// A client read that waits 10 s fails (timed out) instead of hanging a broken test.
void limit_blocking_reads(int fd);

// Writes all bytes from a thread, so payloads larger than the socket buffer can be scripted;
// then, when asked, ends the stream (the client sees end of file once it has read them all).
class BackgroundWriter {
 public:
  enum class Then { keep_open, close };
  BackgroundWriter(int fd, Bytes bytes, Then then = Then::keep_open);
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

 private:
  std::thread thread_;
};

void write_all(int fd, const Bytes& bytes);
// Exactly n bytes, or fewer when the peer closed or the deadline passed.
Bytes read_bytes(int fd, std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(10));
// True once the peer has closed its end (end of file), within the deadline.
bool peer_closed(int fd, std::chrono::milliseconds deadline = std::chrono::seconds(10));

using test_support::ScriptedServer;

// The server's half of a 3.8 handshake with security None and the given ServerInit size; reads
// and discards the client's version, choice, ClientInit, SetPixelFormat and SetEncodings.
void serve_handshake(int fd, std::uint16_t width, std::uint16_t height);

// Reads one SetEncodings message; the list it carries (empty when something else came).
std::vector<std::int32_t> read_set_encodings(int fd);

template <class Predicate>
bool wait_until(Predicate predicate, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace rfb_test

namespace remote::rfb {
void PrintTo(const Error& error, std::ostream* out);
}
