// Differential decoding: update streams captured from a real Xvnc (tools/rfb-snapshot's
// rfb-capture, one per encoding) are replayed into this client's decoders and into
// libvncclient's; the two framebuffers must agree pixel for pixel after every stream.
#include <gtest/gtest.h>
#include <rfb/rfbclient.h>
#include <turbojpeg.h>
#include <sys/socket.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "remote/rfb/handshake.hpp"
#include "remote/rfb/server_messages.hpp"
#include "remote/rfb/wire.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace remote::rfb {
namespace {

using rfb_test::Bytes;

Bytes read_capture(const std::string& name) {
  std::ifstream in(std::string(REMOTE_SOURCE_DIR) + "/tests/remote/rfb/captures/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Decoded {
  Framebuffer framebuffer{1, 1};
  UpdateSummary totals;
  int updates = 0;
};

// This client: the whole stream from memory; our own messages are dropped.
Decoded decode_with_remote(const Bytes& capture) {
  Decoded decoded;
  MemoryStream stream(capture);
  auto init = run_handshake(stream, std::nullopt);
  EXPECT_TRUE(init.has_value());
  if (!init) {
    return decoded;
  }
  decoded.framebuffer = Framebuffer(init->width, init->height);
  DecoderState state;
  while (stream.remaining() > 0) {
    auto type = wire::read_u8(stream);
    auto message = dispatch_server_message(stream, *type, decoded.framebuffer, state);
    EXPECT_TRUE(message.has_value()) << message.error().message;
    if (!message) {
      break;
    }
    if (message->update) {
      ++decoded.updates;
      decoded.totals.tight += message->update->tight;
      decoded.totals.zrle += message->update->zrle;
      decoded.totals.hextile += message->update->hextile;
    }
  }
  return decoded;
}

void quiet(const char*, ...) {}

// libvncclient over a socketpair: one thread feeds the capture and then ends the stream, one
// drains what the client writes; the client reads until the stream ends.
std::vector<std::uint8_t> decode_with_libvncclient(const Bytes& capture, int& width, int& height) {
  rfbClientLog = quiet;
  rfbClientErr = quiet;
  auto pair = rfb_test::make_socket_pair();
  const int server = pair.server.get();
  std::thread feeder([&] {
    rfb_test::write_all(server, capture);
    ::shutdown(server, SHUT_WR);
  });
  std::thread drainer([&] {
    std::uint8_t scratch[4096];
    while (::recv(server, scratch, sizeof scratch, 0) > 0) {
    }
  });
  rfbClient* client = rfbGetClient(8, 3, 4);
  // The format this client asks for: little-endian 32-bit, red at 16, green at 8, blue at 0.
  client->format.redShift = 16;
  client->format.greenShift = 8;
  client->format.blueShift = 0;
  client->sock = pair.client.release();
  std::vector<std::uint8_t> pixels;
  if (InitialiseRFBConnection(client)) {
    client->width = client->si.framebufferWidth;
    client->height = client->si.framebufferHeight;
    if (client->MallocFrameBuffer(client) && SetFormatAndEncodings(client)) {
      while (HandleRFBServerMessage(client)) {
      }
      width = client->width;
      height = client->height;
      pixels.assign(client->frameBuffer, client->frameBuffer + std::size_t(width) * height * 4);
    }
  }
  ::shutdown(client->sock, SHUT_RDWR);
  feeder.join();
  drainer.join();
  free(client->frameBuffer);
  // libvncclient 0.9.14 leaves its JPEG decompressor behind.
  if (client->tjhnd != nullptr) {
    tjDestroy(client->tjhnd);
  }
  rfbClientCleanup(client);
  return pixels;
}

struct CaptureCase {
  const char* file;
  std::uint16_t UpdateSummary::*counter;
};

TEST(DifferentialDecoding, CapturedXvncStreamsDecodeLikeLibvncclient) {
  const CaptureCase cases[] = {
      {"tight_jpeg.rfb", &UpdateSummary::tight},
      {"tight_lossless.rfb", &UpdateSummary::tight},
      {"zrle.rfb", &UpdateSummary::zrle},
      {"hextile.rfb", &UpdateSummary::hextile},
  };
  for (const CaptureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const Bytes capture = read_capture(c.file);
    ASSERT_GT(capture.size(), 1000u) << "capture missing";
    const Decoded ours = decode_with_remote(capture);
    EXPECT_GT(ours.totals.*c.counter, 0) << "the capture uses its encoding";
    EXPECT_GE(ours.updates, 5) << "the capture holds the painting steps";
    int width = 0, height = 0;
    const auto theirs = decode_with_libvncclient(capture, width, height);
    ASSERT_EQ(width, ours.framebuffer.width());
    ASSERT_EQ(height, ours.framebuffer.height());
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = theirs.data() + (std::size_t(y) * width + x) * 4;  // blue, green, red, unused
        const Rgba want{p[2], p[1], p[0], 255};
        const Rgba got = ours.framebuffer.pixel(x, y);
        if (got != want && differing++ < 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): ours " << int(got[0]) << "," << int(got[1]) << ","
                        << int(got[2]) << " libvncclient " << int(want[0]) << "," << int(want[1]) << "," << int(want[2]);
        }
      }
    }
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace remote::rfb
