// Decoding speed of full-HD FramebufferUpdates, each applied while the previous snapshot is
// still held (as the session's frame slot holds it), so every figure includes the one
// copy-on-write copy per update. Figures are megabytes (10^6 bytes) of framebuffer pixels
// produced per second; memcpy_mb_s is a plain copy of one frame, the physical limit. Time is
// this thread's CPU time, so that the ratios hold on a machine busy with other work.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/figure.hpp"
#include "remote/rfb/byte_stream.hpp"
#include "remote/rfb/framebuffer.hpp"
#include "remote/rfb/framebuffer_update.hpp"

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

}  // namespace

int main() {
  bench::print_figure("raw_mb_s", raw_figure(), "MB/s");
  bench::print_figure("copyrect_mb_s", copy_rect_figure(), "MB/s");
  bench::print_figure("rre_mb_s", rre_figure(), "MB/s");
  bench::print_figure("memcpy_mb_s", memcpy_figure(), "MB/s");
  return 0;
}
