/*
 * Records one session's server bytes up to its first framebuffer update, then replays that
 * recording to time two decoders. This client's decoder gets only the update body from memory,
 * whereas libvncclient needs the handshake too and so reads the whole recording through a local
 * socket. Both loops build fresh decoding state for each pass and divide passes by the CPU time of
 * the calling thread.
 */
#include "bench/rfb_decode/xvnc_decode.hpp"

#include <rfb/rfbclient.h>
#include <turbojpeg.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/tcp_connect.hpp"
#include "platform/base/unique_fd.hpp"
#include "remote/rfb/client_messages.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/security.hpp"
#include "remote/rfb/server_init.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/socket_stream.hpp"
#include "remote/rfb/version.hpp"
#include "remote/rfb/wire.hpp"

namespace rfb_bench {

namespace {

using namespace remote::rfb;
using namespace std::chrono_literals;

// Compared with accumulated CPU time, not wall time. The total starts at zero, so at least one
// pass runs before either loop divides by it.
constexpr auto kMinimumRun = 1s;

// Time spent blocked is not counted, so waiting for the feeder thread to supply bytes does not
// slow the libvncclient figure.
std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void write_everything(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
    // process when a client gives up early.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) {
      return;
    }
    done += static_cast<std::size_t>(sent);
  }
}

void quiet(const char*, ...) {}

}  // namespace

std::optional<CapturedUpdate> capture_full_update(std::uint16_t port, const std::vector<std::int32_t>& encodings) {
  std::atomic<bool> never_dropped{false};
  varn_base::ConnectionWatch watch({}, never_dropped);
  auto socket = varn_base::connect_tcp("127.0.0.1", port, watch);
  if (!socket) {
    return std::nullopt;
  }
  SocketStream socket_stream(std::move(*socket), &watch);
  // Recording starts before the version exchange because libvncclient's replay has to go through
  // the handshake again.
  RecordingStream stream(socket_stream);
  auto minor = exchange_versions(stream);
  if (!minor || !perform_security_handshake(stream, *minor, std::nullopt) || !send_client_init(stream)) {
    return std::nullopt;
  }
  auto init = read_server_init(stream);
  if (!init || !send_set_pixel_format(stream)) {
    return std::nullopt;
  }
  // The count is 16 bits, high byte first, and only its low byte is filled. Three encodings plus
  // the cursor give a count of 4 and a message of 4 + 4 * 4 = 20 bytes.
  std::vector<std::uint8_t> set_encodings = {2, 0, 0, static_cast<std::uint8_t>(encodings.size() + 1)};
  for (std::int32_t e : encodings) {
    set_encodings.resize(set_encodings.size() + 4);
    wire::store_u32(&set_encodings[set_encodings.size() - 4], static_cast<std::uint32_t>(e));
  }
  set_encodings.resize(set_encodings.size() + 4);
  wire::store_u32(&set_encodings[set_encodings.size() - 4], static_cast<std::uint32_t>(kPseudoCursor));
  if (!stream.write_all(set_encodings) || !send_update_request(stream, {false, 0, 0, init->width, init->height})) {
    return std::nullopt;
  }
  // Messages are really decoded here, since that is how the end of the update is found in the
  // stream.
  Framebuffer framebuffer(init->width, init->height);
  DecoderState decoders;
  for (;;) {
    // Taken before the type byte is read and renewed for each message, so it ends up at the
    // update's own start.
    const std::size_t offset = stream.recorded().size();
    auto type = wire::read_u8(stream);
    if (!type) {
      return std::nullopt;
    }
    auto message = dispatch_server_message(stream, *type, framebuffer, decoders);
    if (!message) {
      return std::nullopt;
    }
    if (message->update) {
      return CapturedUpdate{stream.recorded(), offset, init->width, init->height};
    }
  }
}

double remote_updates_per_second(const CapturedUpdate& update) {
  // The extra 1 skips the message type, which apply_framebuffer_update does not expect.
  const std::span<const std::uint8_t> body = std::span(update.bytes).subspan(update.update_offset + 1);
  Framebuffer framebuffer(update.width, update.height);
  // Holding the previous snapshot makes each update pay for the copy-on-write.
  FramebufferSnapshot held = framebuffer.snapshot();
  std::size_t applied = 0;
  std::chrono::nanoseconds spent{0};
  while (spent < kMinimumRun) {
    const auto start = thread_cpu_time();
    // Each replay starts the server's zlib streams afresh, as the capture did.
    DecoderState decoders;
    MemoryStream stream(body);
    if (!apply_framebuffer_update(stream, framebuffer, decoders)) {
      return 0;
    }
    held = framebuffer.snapshot();  // as the session publishes each update
    spent += thread_cpu_time() - start;
    ++applied;
  }
  return applied / std::chrono::duration<double>(spent).count();
}

double libvncclient_updates_per_second(const CapturedUpdate& update) {
  rfbClientLog = quiet;
  rfbClientErr = quiet;
  std::size_t applied = 0;
  std::chrono::nanoseconds spent{0};
  while (spent < kMinimumRun) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
      return 0;
    }
    varn_base::UniqueFd server(fds[1]);
    // Sending needs its own thread: a large update can fill the socket buffer before the client
    // reads. Afterwards it drains the client's replies until the connection ends.
    std::thread feeder([&] {
      write_everything(server.get(), update.bytes);
      ::shutdown(server.get(), SHUT_WR);
      std::uint8_t scratch[4096];
      while (::recv(server.get(), scratch, sizeof scratch, 0) > 0) {
      }
    });
    rfbClient* client = rfbGetClient(8, 3, 4);
    // The recorded pixels are already encoded, so these shifts must agree with the format
    // requested during capture.
    client->format.redShift = 16;
    client->format.greenShift = 8;
    client->format.blueShift = 0;
    client->sock = fds[0];
    bool decoded = false;
    if (InitialiseRFBConnection(client)) {
      client->width = client->si.framebufferWidth;
      client->height = client->si.framebufferHeight;
      if (client->MallocFrameBuffer(client) && SetFormatAndEncodings(client)) {
        // Handshake, allocation and set-up stay outside the timed span.
        const auto start = thread_cpu_time();
        decoded = HandleRFBServerMessage(client);
        spent += thread_cpu_time() - start;
      }
    }
    ::shutdown(client->sock, SHUT_RDWR);
    // The shutdown above must come first: it ends the feeder's send or recv even after a failed
    // handshake, so the join can return.
    feeder.join();
    free(client->frameBuffer);
    // libvncclient 0.9.14 leaves its JPEG decompressor behind.
    if (client->tjhnd != nullptr) {
      tjDestroy(client->tjhnd);
    }
    rfbClientCleanup(client);
    if (!decoded) {
      return 0;
    }
    ++applied;
  }
  return applied / std::chrono::duration<double>(spent).count();
}

}  // namespace rfb_bench
