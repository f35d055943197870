/*
 * Plays the server's half of an RFB conversation over a connected socket: messages are composed in
 * memory, written whole, and the client's answers are read back against a deadline. A script must
 * alternate its writes and reads in protocol order, because both sides share one byte stream and a
 * wrong count shifts every later read. Socket errors while sending or receiving are not thrown;
 * they show up as short or empty results, which the calling test has to compare.
 */
#include "tests/remote/rfb/scripted_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

namespace rfb_test {

Wire& Wire::u8(std::uint32_t v) {
  bytes_.push_back(static_cast<std::uint8_t>(v));
  return *this;
}
Wire& Wire::u16(std::uint32_t v) {
  // High byte first. u8 keeps only the low eight bits, so u16(0x0102) appends 01 and then 02, and
  // anything above bit 15 is dropped.
  return u8(v >> 8).u8(v);
}
Wire& Wire::u32(std::uint32_t v) {
  return u16(v >> 16).u16(v & 0xffff);
}
Wire& Wire::text(std::string_view s) {
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  return *this;
}
Wire& Wire::raw(const Bytes& b) {
  bytes_.insert(bytes_.end(), b.begin(), b.end());
  return *this;
}
Wire& Wire::repeat(std::size_t count, std::uint8_t value) {
  bytes_.insert(bytes_.end(), count, value);
  return *this;
}
Wire& Wire::rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::int32_t encoding) {
  return u16(x).u16(y).u16(w).u16(h).s32(encoding);
}

Bytes hex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ') {
      digits += c;
    }
  }
  // Needs a full pair at each step, so an odd last digit is dropped: "20 1" yields the single byte
  // 0x20.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

SocketPair make_socket_pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  return {varn_base::UniqueFd(fds[0]), varn_base::UniqueFd(fds[1])};
}

void limit_blocking_reads(int fd) {
  const timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void write_all(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A send may take only part of the buffer, hence the offset. Without MSG_NOSIGNAL, writing to
    // a closed peer would raise SIGPIPE and end the whole test process.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) {
        continue;
      }
      return;  // the client went away; the test's own checks say what that means
    }
    done += static_cast<std::size_t>(sent);
  }
}

// The thread owns the bytes but only borrows fd, so the descriptor has to stay open until this
// object is destroyed.
BackgroundWriter::BackgroundWriter(int fd, Bytes bytes, Then then)
    : thread_([fd, bytes = std::move(bytes), then] {
        write_all(fd, bytes);
        if (then == Then::close) {
          ::shutdown(fd, SHUT_WR);
        }
      }) {}

BackgroundWriter::~BackgroundWriter() {
  thread_.join();
}

Bytes read_bytes(int fd, std::size_t n, std::chrono::milliseconds deadline) {
  Bytes bytes(n);
  std::size_t done = 0;
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (done < n) {
    // Recomputed each round, so the deadline covers the whole read and a peer that trickles bytes
    // cannot extend it.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    const ssize_t got = ::recv(fd, bytes.data() + done, n - done, 0);
    if (got <= 0) {
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Whatever arrives while waiting is read and thrown away, so call this only when the script needs
// no more client bytes. A connection reset counts as closed too.
bool peer_closed(int fd, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  std::uint8_t scratch[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) {
      continue;
    }
    const ssize_t got = ::recv(fd, scratch, sizeof scratch, 0);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
      return true;
    }
  }
  return false;
}

void serve_handshake(int fd, std::uint16_t width, std::uint16_t height) {
  write_all(fd, Wire().text("RFB 003.008\n").u8(1).u8(1));
  read_bytes(fd, 12 + 1);  // version, security choice
  write_all(fd, Wire().u32(0));
  read_bytes(fd, 1);  // ClientInit
  // The 4 is the byte length of the name after it; the two must change together.
  write_all(fd, Wire()
                    .u16(width)
                    .u16(height)
                    .raw(hex("20 18 00 01 00 FF 00 FF 00 FF 10 08 00 00 00 00"))
                    .u32(4)
                    .text("test"));
  read_bytes(fd, 20);  // SetPixelFormat
  read_set_encodings(fd);
}

std::vector<std::int32_t> read_set_encodings(int fd) {
  const Bytes head = read_bytes(fd, 4);
  if (head.size() < 4 || head[0] != 2) {
    return {};
  }
  // The count is big-endian and each entry takes four bytes: 00 03 in the header means 12 more
  // bytes.
  const Bytes list = read_bytes(fd, 4u * (head[2] << 8 | head[3]));
  std::vector<std::int32_t> encodings;
  for (std::size_t i = 0; i + 4 <= list.size(); i += 4) {
    // Widened to unsigned before shifting so that a high first byte keeps its bits: FF FF FF E0
    // becomes -32.
    encodings.push_back(static_cast<std::int32_t>(std::uint32_t{list[i]} << 24 | std::uint32_t{list[i + 1]} << 16 |
                                                  std::uint32_t{list[i + 2]} << 8 | list[i + 3]));
  }
  return encodings;
}

}  // namespace rfb_test

namespace remote::rfb {
// Lives in the namespace of Error because GoogleTest finds PrintTo by argument-dependent lookup.
void PrintTo(const Error& error, std::ostream* out) {
  *out << "Error{kind " << static_cast<int>(error.kind) << ", \"" << error.message << "\"}";
}
}  // namespace remote::rfb
