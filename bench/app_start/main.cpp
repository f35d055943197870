// Start-up cost of the program: from process start to the first presented frame of its window
// under Xvfb, and the process's peak resident memory, with an empty store and with a store of
// 10,000 saved connections written here first.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/figure.hpp"
#include "platform/doc/store.hpp"
#include "remote/doc/connection_document.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/xvfb/xvfb_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using remote::doc::ConnectionKind;

// Odd, so that with no failed run the median is a true middle value, index 3 of 7.
constexpr int kRuns = 7;

remote::doc::ConnectionProfile profile(std::uint32_t n) {
  static constexpr ConnectionKind kinds[] = {ConnectionKind::Ssh, ConnectionKind::Vnc, ConnectionKind::Rdp};
  remote::doc::ConnectionProfile p;
  p.id = varn_base::Uuid::generate_v4();
  p.name = "Server " + std::to_string(n);
  p.host = "host-" + std::to_string(n) + ".example.net";
  // Ports run from 22 to 1021 and then repeat: n = 1500 gives 22 + 500 = 522.
  p.port = static_cast<std::uint16_t>(22 + n % 1000);
  p.user = "user" + std::to_string(n % 97);
  p.kind = kinds[n % 3];
  p.group = n % 3 == 0 ? "Work" : "";
  p.favorite = n % 7 == 0;
  p.last_used = "Never";
  return p;
}

// Builds the whole document in memory first and then appends its changes in one call. A failed
// upsert, open or append returns false.
bool write_store(const std::filesystem::path& path, std::uint32_t count) {
  auto document = varn_doc::Document::with_random_actor();
  for (std::uint32_t n = 0; n < count; ++n) {
    if (!remote::doc::upsert_connection(document, profile(n))) {
      return false;
    }
  }
  auto store = varn_doc::Store::open(path);
  return store && (*store)->append(document.changes());
}

// VmHWM of a running process, in KiB.
std::optional<long> peak_rss_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      // The value follows the label after whitespace, which stol skips, and it stops at the unit
      // behind the number. If the file can't be opened, the loop body never runs and the result is
      // empty.
      return std::stol(line.substr(6));
    }
  }
  return std::nullopt;
}

struct Sample {
  double first_frame_ms = 0;
  double peak_mib = 0;
};

// Starts the program once and returns its time to the first frame and its peak memory, or nothing
// if it can't start or shows no frame in time.
std::optional<Sample> one_start(const std::string& program, const std::string& display,
                                const std::filesystem::path& store, const test_support::TempDir& home) {
  // Taken before the spawn, so process creation and library loading count towards the figure.
  const auto start = Clock::now();
  // HOME and XDG_STATE_HOME lie in the temporary directory, so the program is pointed at state
  // kept there instead of the user's own. That directory is shared by all runs; only the store
  // path differs between cases.
  auto child = test_support::ChildProcess::spawn(
      {.argv = {program},
       .extra_env = {"DISPLAY=" + display, "VARN_UI_TRACE=1", "WAYLAND_DISPLAY=", "HOME=" + home.path().string(),
                     "XDG_STATE_HOME=" + (home / "state").string(), "VARN_DOCUMENT_PATH=" + store.string()},
       .capture_stdout = true});
  if (!child) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), child.error().c_str());
    return std::nullopt;
  }
  const auto frame = child->wait_for_line([](const std::string& l) { return l.starts_with("varn_ui frame "); }, 60s);
  // Read straight after the wait, before the result is checked and before /proc is read, so
  // neither adds to the time.
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!frame) {
    std::fprintf(stderr, "%s presented no frame\n", program.c_str());
    return std::nullopt;
  }
  // Must come before the signal: the memory figures in /proc are gone once the process has ended.
  const auto peak = peak_rss_kib(child->pid());
  ::kill(child->pid(), SIGTERM);
  child->wait_exit(20s);
  // An unreadable peak becomes 0, which can't raise the maximum kept by measure. Dividing by 1024
  // turns KiB into MiB.
  return Sample{elapsed, peak.value_or(0) / 1024.0};
}

// Prints the median time and the highest peak over the runs. Failed runs are left out, so with
// four successes the median is index 2; with none, no figure is printed.
void measure(const std::string& label, const std::string& program, const std::string& display,
             const std::filesystem::path& store, const test_support::TempDir& home) {
  std::vector<double> times;
  double peak = 0;
  for (int run = 0; run < kRuns; ++run) {
    if (const auto sample = one_start(program, display, store, home)) {
      times.push_back(sample->first_frame_ms);
      peak = std::max(peak, sample->peak_mib);
    }
  }
  if (times.empty()) {
    return;
  }
  std::ranges::sort(times);
  bench::print_figure("first_frame_ms_" + label, times[times.size() / 2], "ms");
  bench::print_figure("peak_rss_mib_" + label, peak, "MiB");
}

}  // namespace

int main() {
  const std::string program = std::string(REMOTE_BINARY_DIR) + "/bin/remote";
  auto server = test_support::XvfbServer::start();
  if (!server) {
    std::fprintf(stderr, "no Xvfb: %s\n", server.error().c_str());
    return 1;
  }
  test_support::TempDir home;
  // Only a path: nothing is written here beforehand, so the first measured run is given a file
  // that does not exist yet, and later runs get whatever that run left.
  const auto empty_store = home / "empty.sqlite3";
  const auto large_store = home / "large.sqlite3";
  if (!write_store(large_store, 10000)) {
    std::fprintf(stderr, "cannot write the 10,000-profile store\n");
    return 1;
  }
  // A first start warms the page cache for the program and its libraries.
  one_start(program, server->display(), home / "warm-up.sqlite3", home);
  // The warm-up start used a store path of its own, so this case still begins without a file.
  measure("empty", program, server->display(), empty_store, home);
  measure("10k", program, server->display(), large_store, home);
  return 0;
}
