// Decoding speed of full-HD FramebufferUpdates, each applied while the previous snapshot is
// still held (as the session's frame slot holds it), so every figure includes the one
// copy-on-write copy per update. The synthetic Raw, CopyRect and RRE figures are megabytes
// (10^6 bytes) of framebuffer pixels produced per second; memcpy_mb_s is a plain copy of one
// frame, the physical limit. Then, from a real Xvnc at 1920 × 1080 showing a desktop of photo
// and text, one full-screen update per encoding (Tight JPEG, Tight lossless, ZRLE, Hextile) is
// captured and decoded over and over by this client and by libvncclient, in updates per
// second. Time is the decoding thread's CPU time, so that the ratios hold on a busy machine.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/figure.hpp"
#include "bench/rfb_decode/desktop_painter.hpp"
#include "bench/rfb_decode/xvnc_decode.hpp"
#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/framebuffer_update.hpp"
#include "tests/support/xvnc/xvnc_server.hpp"

namespace {

// The calling thread's CPU time.
struct ThreadClock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<ThreadClock>;
  static time_point now() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
  }
};
using Clock = ThreadClock;
using remote::rfb::Framebuffer;

constexpr std::uint16_t kWidth = 1920;
constexpr std::uint16_t kHeight = 1080;
constexpr double kFrameBytes = double(kWidth) * kHeight * 4;
constexpr auto kMinimumRun = std::chrono::milliseconds(1500);

struct Writer {
  std::vector<std::uint8_t> bytes;
  void u8(std::uint32_t v) { bytes.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) { u8(v >> 8), u8(v); }
  void u32(std::uint32_t v) { u16(v >> 16), u16(v & 0xffff); }
  void header(std::uint16_t rectangles) { u8(0), u16(rectangles); }
  void rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::int32_t encoding) {
    u16(x), u16(y), u16(w), u16(h), u32(static_cast<std::uint32_t>(encoding));
  }
};

// Applies `update` over and over for at least kMinimumRun; the result is MB/s of
// `bytes_per_update`.
double measure(const std::vector<std::uint8_t>& update, double bytes_per_update) {
  Framebuffer framebuffer(kWidth, kHeight);
  remote::rfb::MemoryStream stream(update);
  remote::rfb::FramebufferSnapshot held = framebuffer.snapshot();
  std::size_t applied = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kMinimumRun) {
    stream.rewind();
    if (!remote::rfb::apply_framebuffer_update(stream, framebuffer)) {
      std::abort();
    }
    held = framebuffer.snapshot();
    ++applied;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return applied * bytes_per_update / seconds / 1e6;
}

double raw_figure() {
  Writer w;
  w.header(1);
  w.rect(0, 0, kWidth, kHeight, 0);
  std::mt19937 random(1);
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i) {
    w.u32(random());
  }
  return measure(w.bytes, kFrameBytes);
}

double copy_rect_figure() {
  Writer w;
  w.header(1);
  w.rect(0, 0, kWidth, kHeight, 1);
  w.u16(0), w.u16(8);  // a full-screen scroll by eight rows
  return measure(w.bytes, kFrameBytes);
}

double rre_figure() {
  Writer w;
  w.header(1);
  w.rect(0, 0, kWidth, kHeight, 2);
  w.u32(10'000);
  w.u32(0x00202020);
  std::mt19937 random(2);
  double painted = double(kWidth) * kHeight;
  for (int i = 0; i < 10'000; ++i) {
    const std::uint16_t sw = 8 + random() % 40, sh = 8 + random() % 40;
    w.u32(random() & 0xffffff);
    w.u16(random() % (kWidth - sw)), w.u16(random() % (kHeight - sh)), w.u16(sw), w.u16(sh);
    painted += double(sw) * sh;
  }
  return measure(w.bytes, painted * 4);
}

double memcpy_figure() {
  std::vector<std::uint8_t> from(static_cast<std::size_t>(kFrameBytes), 1), to(from.size());
  std::size_t copies = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kMinimumRun) {
    std::memcpy(to.data(), from.data(), from.size());
    from[copies % from.size()] = to[(copies * 7) % to.size()];  // keeps the copy observable
    ++copies;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return copies * kFrameBytes / seconds / 1e6;
}

int xvnc_figures() {
  using namespace remote::rfb;
  auto xvnc = test_support::XvncServer::start({kWidth, kHeight, std::nullopt});
  if (!xvnc) {
    std::fprintf(stderr, "rfb_decode_bench: %s\n", xvnc.error().c_str());
    return 1;
  }
  if (!rfb_bench::paint_desktop((*xvnc)->display(), kWidth, kHeight)) {
    std::fprintf(stderr, "rfb_decode_bench: cannot paint on %s\n", (*xvnc)->display().c_str());
    return 1;
  }
  struct Encoding {
    const char* name;
    std::vector<std::int32_t> list;
  };
  const Encoding encodings[] = {
      {"tight_jpeg", {kEncodingTight, kPseudoJpegQuality0 + 8, kPseudoCompressLevel0 + 2}},
      {"tight_lossless", {kEncodingTight, kPseudoCompressLevel0 + 2}},
      {"zrle", {kEncodingZrle}},
      {"hextile", {kEncodingHextile}},
  };
  for (const Encoding& e : encodings) {
    auto update = rfb_bench::capture_full_update((*xvnc)->port(), e.list);
    if (!update) {
      std::fprintf(stderr, "rfb_decode_bench: no %s update from Xvnc\n", e.name);
      return 1;
    }
    const std::string name(e.name);
    bench::print_figure(name + "_update_kb", (update->bytes.size() - update->update_offset) / 1000.0, "KB");
    bench::print_figure(name + "_updates_s", rfb_bench::remote_updates_per_second(*update), "updates/s");
    bench::print_figure(name + "_libvncclient_updates_s", rfb_bench::libvncclient_updates_per_second(*update),
                        "updates/s");
  }
  return 0;
}

}  // namespace

int main() {
  bench::print_figure("raw_mb_s", raw_figure(), "MB/s");
  bench::print_figure("copyrect_mb_s", copy_rect_figure(), "MB/s");
  bench::print_figure("rre_mb_s", rre_figure(), "MB/s");
  bench::print_figure("memcpy_mb_s", memcpy_figure(), "MB/s");
  return xvnc_figures();
}
