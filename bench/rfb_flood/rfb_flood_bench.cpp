// The flood from the field: a 3840 × 2160 server answering every update request with a 1 × 1
// update at a new place, against a real session, while a viewer takes one frame every 16 ms
// and reads only the damaged pixels (as a renderer uploading damage would). Two paces: one
// update per millisecond (a server deferring updates by 1 ms, as Xvnc does) and as fast as
// loopback carries them. The figures are CPU seconds per wall second of the session thread
// ("remote-vnc", from /proc) and of the viewer thread (getrusage), the update rate, and the
// damaged area the viewer read per frame.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "bench/figure.hpp"
#include "remote/rfb/encodings.hpp"
#include "remote/rfb/vnc_session.hpp"
#include "tests/remote/rfb/scripted_peer.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using remote::rfb::VncSession;

constexpr std::uint16_t kWidth = 3840;
constexpr std::uint16_t kHeight = 2160;
constexpr auto kWarmUp = 1s;
constexpr auto kMeasured = 5s;
constexpr auto kFrameInterval = 16ms;

// User plus system CPU seconds of the task named `name` in this process, if there is one.
std::optional<double> task_cpu_seconds(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string task_name;
    std::getline(comm, task_name);
    if (task_name != name) {
      continue;
    }
    std::ifstream stat_file(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
    // Fields after the parenthesised name; utime and stime are the 14th and 15th of the line.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i >= 14) {
        ticks += std::stod(field);
      }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  return std::nullopt;
}

double this_thread_cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
  double updates_per_second = 0;
  double damaged_pixels_per_frame = 0;
  double session_cores = 0;
  double viewer_cores = 0;
};

std::optional<Figures> run(std::optional<std::chrono::microseconds> pace) {
  std::atomic<std::uint64_t> updates_sent{0};
  rfb_test::ScriptedServer server([&](int fd) {
    rfb_test::serve_handshake(fd, kWidth, kHeight);
    auto next = Clock::now();
    for (std::uint32_t i = 0;; ++i) {
      if (rfb_test::read_bytes(fd, 10).size() < 10) {
        return;  // the session ended
      }
      if (pace) {
        next += *pace;
        std::this_thread::sleep_until(next);
      }
      const auto x = static_cast<std::uint16_t>(i * 7919 % kWidth);
      const auto y = static_cast<std::uint16_t>(i * 104'729 % kHeight);
      rfb_test::write_all(fd, rfb_test::Wire()
                                  .u8(0)
                                  .u8(0)
                                  .u16(1)
                                  .rect(x, y, 1, 1, remote::rfb::kEncodingRaw)
                                  .pixel(static_cast<std::uint8_t>(i), 0, 0));
      updates_sent.fetch_add(1);
    }
  });
  auto started_session = VncSession::start({"127.0.0.1", server.port(), std::nullopt});
  if (!started_session) {
    return std::nullopt;
  }
  std::optional<VncSession> session(std::move(*started_session));
  std::optional<std::uint64_t> last_seen;
  std::uint64_t checksum = 0;
  std::uint64_t frames = 0;
  std::uint64_t damaged_pixels = 0;
  auto view_one_frame = [&] {
    if (auto frame = session->take_frame_update(last_seen)) {
      ++frames;
      damaged_pixels += frame->damage.area();
      for (const auto& rect : frame->damage.rectangles()) {
        for (std::uint32_t y = rect.y; y < std::uint32_t{rect.y} + rect.height; ++y) {
          for (std::uint32_t x = rect.x; x < std::uint32_t{rect.x} + rect.width; ++x) {
            checksum += frame->snapshot.pixel(x, y)[0];
          }
        }
      }
    }
    std::this_thread::sleep_for(kFrameInterval);
  };
  for (const auto warm_up_end = Clock::now() + kWarmUp; Clock::now() < warm_up_end;) {
    view_one_frame();
  }
  const auto session_before = task_cpu_seconds("remote-vnc");
  const double viewer_before = this_thread_cpu_seconds();
  const std::uint64_t sent_before = updates_sent.load();
  frames = 0;
  damaged_pixels = 0;
  const auto started = Clock::now();
  while (Clock::now() - started < kMeasured) {
    view_one_frame();
  }
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  const auto session_after = task_cpu_seconds("remote-vnc");
  Figures figures;
  figures.updates_per_second = static_cast<double>(updates_sent.load() - sent_before) / wall;
  figures.viewer_cores = (this_thread_cpu_seconds() - viewer_before) / wall;
  figures.damaged_pixels_per_frame = frames == 0 ? 0 : static_cast<double>(damaged_pixels) / static_cast<double>(frames);
  if (!session_before || !session_after) {
    return std::nullopt;
  }
  figures.session_cores = (*session_after - *session_before) / wall;
  session.reset();
  std::fprintf(stderr, "(checksum %llu)\n", static_cast<unsigned long long>(checksum));
  return figures;
}

}  // namespace

int main() {
  const struct {
    const char* name;
    std::optional<std::chrono::microseconds> pace;
  } runs[] = {{"rfb_flood_1ms", std::chrono::microseconds(1000)}, {"rfb_flood_unpaced", std::nullopt}};
  for (const auto& r : runs) {
    auto figures = run(r.pace);
    if (!figures) {
      std::fprintf(stderr, "%s: the session did not run\n", r.name);
      return 1;
    }
    const std::string name = r.name;
    bench::print_figure(name + "_updates", figures->updates_per_second, "per s");
    bench::print_figure(name + "_session_cpu", figures->session_cores, "cores");
    bench::print_figure(name + "_viewer_cpu", figures->viewer_cores, "cores");
    bench::print_figure(name + "_damage_per_frame", figures->damaged_pixels_per_frame, "pixels");
    if (figures->updates_per_second > 0) {
      bench::print_figure(name + "_session_cpu_per_update", figures->session_cores / figures->updates_per_second * 1e6,
                          "us");
    }
  }
  return 0;
}
