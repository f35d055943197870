// Bytes on the wire against a real Xvnc at 1920 × 1080, with this client's encoding list (High)
// and with the list it used to send (Raw, CopyRect, RRE), for three workloads: one full update
// of a screen of text (two xterms showing `ls` and `man bash`), one full update of a photo
// over the whole screen, and ten seconds of an xterm scrolling `ls -la` output while updates
// are asked for as fast as they come (as the session does). The byte counts are everything the
// server sent after the handshake, counted on the client's side of the socket.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/figure.hpp"
#include "bench/rfb_decode/desktop_painter.hpp"
#include "platform/base/tcp_connect.hpp"
#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/encoding_list.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/security.hpp"
#include "remote/rfb/server_init.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/version.hpp"
#include "remote/rfb/wire.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace {

using namespace remote::rfb;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kWidth = 1920;
constexpr std::uint16_t kHeight = 1080;
// Time for X clients to draw before a measurement (xterm start-up, man formatting).
constexpr auto kSettle = 3s;

const std::vector<std::int32_t> kOldList = {kEncodingRaw, kEncodingCopyRect, kEncodingRre};

// Connects with `encodings`, asks for the whole screen, then keeps asking after each update
// until `duration` has passed (zero: only the first update). The server's bytes after the
// handshake.
std::optional<std::uint64_t> bytes_received(std::uint16_t port, const std::vector<std::int32_t>& encodings,
                                            std::chrono::milliseconds duration) {
  std::atomic<bool> never_dropped{false};
  varn_base::ConnectionWatch watch({}, never_dropped);
  auto socket = varn_base::connect_tcp("127.0.0.1", port, watch);
  if (!socket) {
    return std::nullopt;
  }
  SocketStream socket_stream(std::move(*socket), &watch);
  RecordingStream stream(socket_stream);
  auto minor = exchange_versions(stream);
  if (!minor || !perform_security_handshake(stream, *minor, std::nullopt) || !send_client_init(stream)) {
    return std::nullopt;
  }
  auto init = read_server_init(stream);
  if (!init || !send_set_pixel_format(stream)) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> set_encodings = {2, 0, 0, static_cast<std::uint8_t>(encodings.size())};
  for (std::int32_t e : encodings) {
    set_encodings.resize(set_encodings.size() + 4);
    wire::store_u32(&set_encodings[set_encodings.size() - 4], static_cast<std::uint32_t>(e));
  }
  const std::size_t after_handshake = stream.recorded().size();
  if (!stream.write_all(set_encodings) || !send_update_request(stream, {false, 0, 0, init->width, init->height})) {
    return std::nullopt;
  }
  Framebuffer framebuffer(init->width, init->height);
  DecoderState decoders;
  const auto end = Clock::now() + duration;
  bool first_done = false;
  while (!first_done || Clock::now() < end) {
    auto ready = socket_stream.wait_readable(100ms, std::nullopt);
    if (!ready) {
      return std::nullopt;
    }
    if (*ready != SocketStream::Readiness::server_data) {
      continue;
    }
    auto type = wire::read_u8(stream);
    if (!type) {
      return std::nullopt;
    }
    auto message = dispatch_server_message(stream, *type, framebuffer, decoders);
    if (!message) {
      return std::nullopt;
    }
    if (message->update) {
      // The first updates may carry only pseudo-rectangles (desktop size, cursor).
      first_done = first_done || message->update->rows_painted > 0;
      if (!send_update_request(stream, {true, 0, 0, framebuffer.width(), framebuffer.height()})) {
        return std::nullopt;
      }
    }
  }
  return stream.recorded().size() - after_handshake;
}

std::optional<test_support::ChildProcess> xterm(const std::string& display, const std::string& geometry,
                                                const std::string& command) {
  auto child = test_support::ChildProcess::spawn(
      {.argv = {"xterm", "-geometry", geometry, "-e", "sh", "-c", command},
       .extra_env = {"DISPLAY=" + display}});
  if (!child) {
    std::fprintf(stderr, "rfb_wire_bench: %s\n", child.error().c_str());
    return std::nullopt;
  }
  return std::move(*child);
}

bool report(const char* name, std::uint16_t port, std::chrono::milliseconds duration, double scale,
            const char* unit) {
  const std::vector<std::pair<std::string, std::vector<std::int32_t>>> lists = {
      {"high", offered_encodings(VncQuality::high)},
      {"lossless", offered_encodings(VncQuality::lossless)},
      {"zrle_first", {kEncodingZrle, kEncodingCopyRect, kPseudoCursor, kPseudoLastRect}},
      {"old_list", kOldList}};
  for (const auto& [label, list] : lists) {
    auto bytes = bytes_received(port, list, duration);
    if (!bytes) {
      std::fprintf(stderr, "rfb_wire_bench: %s with the %s list failed\n", name, label.c_str());
      return false;
    }
    bench::print_figure(std::string(name) + "_" + label, double(*bytes) * scale, unit);
  }
  return true;
}

}  // namespace

int main() {
  auto xvnc = test_support::XvncServer::start({kWidth, kHeight, std::nullopt});
  if (!xvnc) {
    std::fprintf(stderr, "rfb_wire_bench: %s\n", xvnc.error().c_str());
    return 1;
  }
  const std::string display = (*xvnc)->display();
  const std::uint16_t port = (*xvnc)->port();
  {
    auto left = xterm(display, "158x77+0+0", "ls -la /usr/lib /usr/bin | head -300; exec sleep 600");
    auto right = xterm(display, "158x77+960+0", "MANWIDTH=100 man bash; exec sleep 600");
    if (!left || !right) {
      return 1;
    }
    std::this_thread::sleep_for(kSettle);
    if (!report("text_screen_kb", port, 0ms, 1e-3, "KB")) {
      return 1;
    }
  }
  if (!rfb_bench::paint_photo(display, kWidth, kHeight) || !report("photo_kb", port, 0ms, 1e-3, "KB")) {
    return 1;
  }
  auto scrolling = xterm(display, "316x77+0+0", "while :; do ls -la /usr/lib /usr/share; done");
  if (!scrolling) {
    return 1;
  }
  std::this_thread::sleep_for(kSettle);
  return report("scrolling_mbit_s", port, 10s, 8e-6 / 10, "Mbit/s") ? 0 : 1;
}
