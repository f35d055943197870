// The document store at the size of a large connection list: 10,000 connections, each written
// by one upsert of a full profile (one change each), stored, then opened and read back; and two
// replicas that made 1,000 changes apart, merged. Opening runs in a fresh child process so its
// peak memory is the cost of opening alone. The same work with Automerge runs under Node.js
// (automerge_bench.mjs) when it is installed (scripts/bootstrap.d/automerge.sh). The same 10,000
// connections also arrive through a sync folder, as another device's file.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figure.hpp"
#include "platform/doc/store.hpp"
#include "platform/doc/sync/sync_folder.hpp"
#include "remote/doc/connection_document.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using remote::doc::ConnectionProfile;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Random-looking but reproducible ids (splitmix64 of n), the same as the Automerge side uses,
// so that connections arrive in no particular key order.
std::uint64_t splitmix64(std::uint64_t x) {
  // Unsigned arithmetic wraps modulo 2^64 by definition, so results are the same on every
  // platform. Each step can be inverted, which means different inputs give different outputs.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Each id uses two inputs of its own, 2n and 2n + 1, so n = 3 takes 6 and 7 and no two connections
// share one. Widening to 64 bits before doubling avoids overflow for large n.
varn_base::Uuid connection_id(std::uint32_t n) {
  const std::uint64_t high = splitmix64(2 * std::uint64_t{n});
  const std::uint64_t low = splitmix64(2 * std::uint64_t{n} + 1);
  varn_base::Uuid::Bytes bytes{};
  // Writes both halves with the most significant byte first: i = 0 shifts by 56, i = 7 by 0.
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(high >> (56 - 8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  }
  // Sets the version 4 and variant bits of a random UUID and keeps the other bits: 0xAB in byte 6
  // becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  return varn_base::Uuid(bytes);
}

// The suffix changes the name only. The same n always gives the same id, so a second upsert with a
// suffix edits the existing connection, which measure_merge relies on.
ConnectionProfile profile(std::uint32_t n, const std::string& suffix = "") {
  static constexpr remote::doc::ConnectionKind kinds[] = {
      remote::doc::ConnectionKind::Ssh, remote::doc::ConnectionKind::Vnc, remote::doc::ConnectionKind::Rdp,
      remote::doc::ConnectionKind::Varn};
  // Values are matched to fields by position, so this list must follow the declaration order of
  // ConnectionProfile.
  return {connection_id(n),
          "Server " + std::to_string(n) + suffix,
          "host-" + std::to_string(n) + ".example.net",
          static_cast<std::uint16_t>(22 + n % 1000),
          "user" + std::to_string(n % 97),
          kinds[n % 4],
          remote::doc::AuthMethod::Password,
          n % 3 == 0 ? "Work" : "",
          n % 7 == 0,
          "Never",
          remote::doc::Presence::Unknown};
}

// Stops the whole program on the first failure, since figures for an incomplete set of connections
// would mislead.
void upsert_or_die(varn_doc::Document& doc, const ConnectionProfile& p) {
  if (auto done = remote::doc::upsert_connection(doc, p); !done) {
    std::fprintf(stderr, "upsert failed: %s\n", done.error().c_str());
    std::exit(1);
  }
}

// Child mode: open the store, rebuild the document, read the connections; report times and memory.
int open_and_load(const char* path) {
  const auto start = Clock::now();
  auto opened = varn_doc::open_document(path);
  // A store that opens but reports problems counts as a failure too, so no time is reported for a
  // damaged read.
  if (!opened || !opened->problems.empty()) {
    std::fprintf(stderr, "open failed\n");
    return 1;
  }
  const double open_ms = millis_since(start);
  const auto read_start = Clock::now();
  const auto connections = remote::doc::load_connections(opened->document);
  const double load_ms = millis_since(read_start);
  // Taken after the connections are read, so the peak covers opening and reading. Linux gives
  // ru_maxrss in KiB, which the parent converts to MiB.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // These four fields are the whole protocol with measure_open_load. Their order and types must
  // match its fscanf format, and nothing else may be printed to stdout before them.
  std::printf("%f %f %ld %zu\n", open_ms, load_ms, usage.ru_maxrss, connections.size());
  return 0;
}

varn_doc::Document ten_thousand_connections() {
  auto doc = varn_doc::Document::with_random_actor();
  for (std::uint32_t n = 0; n < 10000; ++n) {
    upsert_or_die(doc, profile(n));
  }
  return doc;
}

std::filesystem::path write_store(const std::filesystem::path& dir, const varn_doc::Document& doc) {
  const auto path = dir / "doc-10k.sqlite3";
  // The work directory outlives a run, so an old store is removed first; otherwise its content
  // would add to the size and opening figures.
  std::filesystem::remove(path);
  auto store = varn_doc::Store::open(path);
  if (!store || !(*store)->append(doc.changes())) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
  return path;  // the store closes here, folding its log back into the file
}

// Runs this same program five times in child mode and prints the median times and the highest peak
// memory.
void measure_open_load(const char* self, const std::filesystem::path& path) {
  std::vector<double> open_ms, load_ms;
  long peak_kib = 0;
  for (int run = 0; run < 5; ++run) {
    // The shell splits at spaces, so both paths are quoted.
    const std::string command = "'" + std::string(self) + "' --open-load '" + path.string() + "'";
    FILE* child = ::popen(command.c_str(), "r");
    double open = 0, load = 0;
    long rss = 0;
    std::size_t count = 0;
    const int fields = child ? std::fscanf(child, "%lf %lf %ld %zu", &open, &load, &rss, &count) : 0;
    // The order of the tests matters: pclose must not be given a null pointer, and it has to run
    // after the output is read, because it waits for the child and yields its exit status. The
    // count check rejects a child that read back fewer connections.
    if (child == nullptr || ::pclose(child) != 0 || fields != 4 || count != 10000) {
      std::fprintf(stderr, "open-load child failed\n");
      std::exit(1);
    }
    open_ms.push_back(open);
    load_ms.push_back(load);
    peak_kib = std::max(peak_kib, rss);
  }
  std::sort(open_ms.begin(), open_ms.end());
  std::sort(load_ms.begin(), load_ms.end());
  bench::print_figure("open_load_10k_ms", open_ms[open_ms.size() / 2], "ms");
  bench::print_figure("load_connections_10k_ms", load_ms[load_ms.size() / 2], "ms");
  bench::print_figure("peak_rss_mib", static_cast<double>(peak_kib) / 1024.0, "MiB");
}

// Another device's sync-folder file with the 10,000 connections, imported into an empty store:
// reading and checking the file, applying the changes and writing them to the store.
void measure_sync_import(const std::filesystem::path& work, const varn_doc::Document& writer) {
  const auto folder = work / "sync-folder";
  // Clears the folder left by an earlier run, so that export_missing has every change to write.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Opened under the writer's actor id, while the reader below uses its own, so the exported file
  // belongs to another device from the reader's point of view.
  auto exported = varn_doc::sync::SyncFolder::open(folder, writer.actor_id());
  if (!exported || !exported->export_missing(writer.changes())) {
    std::fprintf(stderr, "cannot write the sync folder\n");
    std::exit(1);
  }
  std::vector<double> import_ms;
  for (int run = 0; run < 5; ++run) {
    const auto store = work / "sync-import.sqlite3";
    // Each run needs an empty store. With the previous run's store the changes would already be
    // present and the applied count below would fall short.
    std::filesystem::remove(store);
    auto opened = varn_doc::open_document(store);
    if (!opened) {
      std::fprintf(stderr, "cannot open %s\n", store.c_str());
      std::exit(1);
    }
    // Opening the empty store is finished by now; the timing covers opening the folder, importing
    // and applying.
    const auto start = Clock::now();
    auto reader = varn_doc::sync::SyncFolder::open(folder, opened->document.actor_id());
    // A folder that can't be opened is turned into a failed import, so the one check after the
    // timing handles both failures.
    auto imported = reader ? reader->import_new() : std::unexpected(reader.error());
    const auto applied = imported ? opened->document.apply_stored(imported->changes) : varn_doc::ApplyReport{};
    import_ms.push_back(millis_since(start));
    // Every change must have been applied and none may still await writing. The second condition
    // ensures the time includes storing the changes, not just applying them in memory.
    if (!imported || applied.applied != writer.changes().size() || opened->document.has_unpersisted_changes()) {
      std::fprintf(stderr, "the sync import failed\n");
      std::exit(1);
    }
  }
  std::sort(import_ms.begin(), import_ms.end());
  bench::print_figure("sync_import_10k_ms", import_ms[import_ms.size() / 2], "ms");
}

// Both replicas start from the same 1,000 connections, then each renames all of them without
// seeing the other's edits, so every connection has competing names when they merge.
void measure_merge() {
  auto left = varn_doc::Document::with_random_actor();
  for (std::uint32_t n = 0; n < 1000; ++n) {
    upsert_or_die(left, profile(n));
  }
  auto right = varn_doc::Document::with_random_actor();
  right.merge(left);
  for (std::uint32_t n = 0; n < 1000; ++n) {
    upsert_or_die(left, profile(n, " (left)"));
    // 7 shares no factor with 1000, so the right side edits each connection exactly once but in
    // another order: n = 1 edits 7, n = 143 edits 1001 % 1000 = 1.
    upsert_or_die(right, profile((n * 7) % 1000, " (right)"));
  }
  const auto start = Clock::now();
  // Both directions are timed, so the figure is for full convergence: the left side takes in the
  // right's edits, then the right takes in the left's.
  left.merge(right);
  right.merge(left);
  const double merge_ms = millis_since(start);
  // Compares the connections read back, outside the timing. Replicas holding the same changes must
  // show the same list, whichever merged first.
  if (remote::doc::load_connections(left) != remote::doc::load_connections(right)) {
    std::fprintf(stderr, "replicas differ after merging\n");
    std::exit(1);
  }
  bench::print_figure("merge_1k_ms", merge_ms, "ms");
}

// The comparison is optional: a missing installation or a failed run prints a message and leaves
// the exit status alone.
void run_automerge(const std::filesystem::path& work) {
  const std::filesystem::path script =
      std::filesystem::path(REMOTE_SOURCE_DIR) / "bench/doc_store/automerge_bench.mjs";
  if (!std::filesystem::exists(std::filesystem::path(REMOTE_SOURCE_DIR) /
                               "bench/doc_store/node_modules/@automerge/automerge")) {
    std::fprintf(stderr, "Automerge is not installed (scripts/bootstrap): no Automerge figures\n");
    return;
  }
  const std::string command = "node '" + script.string() + "' '" + work.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  char line[256];
  // A line longer than 255 characters arrives in pieces, and fputs adds no line break, so the
  // output is passed on unchanged. Flushing each piece shows figures as they come.
  while (child && std::fgets(line, sizeof line, child)) {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  if (child == nullptr || ::pclose(child) != 0) {
    std::fprintf(stderr, "the Automerge run failed\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before any other work: a child that went past this point would rebuild the store its
  // parent is measuring and start children of its own.
  if (argc == 3 && std::string(argv[1]) == "--open-load") {
    return open_and_load(argv[2]);
  }
  // Placed beside the executable and made absolute, so the paths handed to child processes don't
  // depend on the current directory.
  const auto work =
      std::filesystem::absolute(std::filesystem::path(argv[0]).parent_path() / "doc_store_work");
  std::filesystem::create_directories(work);
  const auto writer = ten_thousand_connections();
  const auto path = write_store(work, writer);
  // Measured after write_store has returned and closed the store, so the size includes what was
  // folded back from the log.
  std::uintmax_t bytes = std::filesystem::file_size(path);
  bench::print_figure("store_bytes_10k", static_cast<double>(bytes), "bytes");
  measure_open_load(argv[0], path);
  measure_sync_import(work, writer);
  measure_merge();
  if (argc < 2 || std::string(argv[1]) != "--no-automerge") {
    run_automerge(work);
  }
  return 0;
}
