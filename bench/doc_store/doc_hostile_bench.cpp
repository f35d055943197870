// The document under histories a hostile replica could write, each at two sizes so that the
// growth shows: a figure that quadruples when the size doubles is quadratic.
//   doc_hostile_bench [SIZE [NAME]]   SIZE changes (default 20000) and twice that; one case only
//   actors_same_prefix   chained changes, each by a new actor whose first eight bytes are
//                        those of every other actor (random_actors: the same with random ids)
//   text_alternating     single-character inserts at the end of one text, from two actors in
//                        turn, so that no two neighbouring characters share a run
//   seq_waiting          one actor's changes without dependencies, delivered newest first, so
//                        that each waits for the previous sequence number only
//   concurrent_heads     changes by distinct actors that depend on nothing, so every change
//                        stays a head
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/figure.hpp"
#include "platform/doc/change_codec.hpp"
#include "platform/doc/document.hpp"

namespace {

using namespace varn_doc;
using Clock = std::chrono::steady_clock;
using Encoded = std::vector<std::vector<std::uint8_t>>;

ActorId numbered_actor(std::uint32_t n, bool same_prefix) {
  ActorId actor{};
  if (same_prefix) {
    actor.fill(0xAB);
  } else {
    randombytes_buf(actor.data(), actor.size());
  }
  for (int i = 0; i < 4; ++i) {
    actor[12 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  }
  return actor;
}

ActorId filled(std::uint8_t byte) {
  ActorId actor{};
  actor.fill(byte);
  return actor;
}

std::vector<std::uint8_t> encoded(const Change& change) {
  return encode_change(change);
}

// Applies the changes to a fresh document in one batch; the milliseconds it took.
double apply_ms(const Encoded& changes, std::size_t expect_applied) {
  Document doc(filled(0xFF));
  const auto start = Clock::now();
  const ApplyReport report = doc.apply_changes(changes);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (report.applied != expect_applied || !report.errors.empty()) {
    std::fprintf(stderr, "applied %zu of %zu changes (%s)\n", report.applied, expect_applied,
                 report.errors.empty() ? "no errors" : report.errors.front().c_str());
    std::exit(1);
  }
  return ms;
}

Encoded chained_actors(std::uint32_t count, bool same_prefix) {
  Encoded changes;
  ChangeHash previous{};
  for (std::uint32_t n = 0; n < count; ++n) {
    Change change;
    change.actor = numbered_actor(n, same_prefix);
    change.seq = 1;
    change.start_op = n + 1;
    if (n > 0) {
      change.deps = {previous};
    }
    change.ops = {PutScalar{OpRef{}, "k" + std::to_string(n), std::int64_t{n}, {}}};
    changes.push_back(encoded(change));
    previous = hash_change_bytes(changes.back());
  }
  return changes;
}

Encoded alternating_text(std::uint32_t count) {
  Encoded changes;
  Change make;
  make.actor = filled(0x01);
  make.seq = 1;
  make.start_op = 1;
  make.ops = {MakeObject{OpRef{}, "t", ObjType::Text, {}}};
  changes.push_back(encoded(make));
  ChangeHash previous = hash_change_bytes(changes.back());
  std::uint64_t seq[2] = {1, 0};
  const ActorId actors[2] = {filled(0x01), filled(0x02)};
  for (std::uint32_t n = 0; n < count; ++n) {
    const int who = static_cast<int>(n % 2);
    Change change;
    change.actor = actors[who];
    change.seq = ++seq[who];
    change.start_op = n + 2;
    change.deps = {previous};
    // Actor index 1 names the other actor: the previous character is always theirs.
    if (n == 0) {
      change.other_actors = {actors[0] == change.actor ? actors[1] : actors[0]};
      change.ops = {InsertText{OpRef{1, 0}, OpRef{}, U"x"}};
    } else {
      change.other_actors = {actors[1 - who]};
      change.ops = {InsertText{OpRef{1, who == 0 ? 0u : 1u}, OpRef{n + 1, 1}, U"x"}};
    }
    changes.push_back(encoded(change));
    previous = hash_change_bytes(changes.back());
  }
  return changes;
}

Encoded newest_first(std::uint32_t count) {
  Encoded changes;
  for (std::uint32_t n = count; n >= 1; --n) {
    Change change;
    change.actor = filled(0x07);
    change.seq = n;
    change.start_op = n;
    change.ops = {PutScalar{OpRef{}, "k" + std::to_string(n), std::int64_t{n}, {}}};
    changes.push_back(encoded(change));
  }
  return changes;
}

Encoded unrelated_actors(std::uint32_t count) {
  Encoded changes;
  for (std::uint32_t n = 0; n < count; ++n) {
    Change change;
    change.actor = numbered_actor(n, false);
    change.seq = 1;
    change.start_op = 1;
    change.ops = {PutScalar{OpRef{}, "k" + std::to_string(n), std::int64_t{n}, {}}};
    changes.push_back(encoded(change));
  }
  return changes;
}

template <typename Make>
void measure(const char* name, std::uint32_t size, std::size_t extra_changes, Make&& make, const char* only) {
  if (only != nullptr && std::string(only) != name) {
    return;
  }
  for (const std::uint32_t n : {size, 2 * size}) {
    const Encoded changes = make(n);
    const double ms = apply_ms(changes, n + extra_changes);
    bench::print_figure(std::string(name) + "_" + std::to_string(n / 1000) + "k_ms", ms, "ms");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    return 1;
  }
  const std::uint32_t size = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 20000;
  const char* only = argc > 2 ? argv[2] : nullptr;
  measure(
      "random_actors", size, 0, [](std::uint32_t n) { return chained_actors(n, false); }, only);
  measure(
      "actors_same_prefix", size, 0, [](std::uint32_t n) { return chained_actors(n, true); }, only);
  measure("text_alternating", size, 1, alternating_text, only);
  measure("seq_waiting", size, 0, newest_first, only);
  measure("concurrent_heads", size, 0, unrelated_actors, only);
  return 0;
}
