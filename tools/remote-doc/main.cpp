// remote-doc: inspect, change and exchange the stores of the shared connection document by hand.
//   remote-doc dump FILE                the connections (as the application reads them), heads and actor, as JSON
//   remote-doc merge INTO FROM          merge every change of the store FROM into the existing store INTO
//   remote-doc apply STORE ACTION_JSON  apply one action (its JSON form) to STORE, created when absent
//   remote-doc sync STORE DIR           one import + export round with the sync folder DIR
#include <cstdio>
#include <iostream>
#include <optional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "platform/doc/change_codec.hpp"
#include "platform/doc/store.hpp"
#include "platform/doc/sync/published_changes.hpp"
#include "platform/doc/sync/sync_round.hpp"
#include "remote/actions/action_json.hpp"
#include "remote/actions/apply_remote_action.hpp"
#include "remote/doc/connection_document.hpp"
#include "remote/doc/connection_json.hpp"

namespace {

using nlohmann::ordered_json;

constexpr const char* usage =
    "usage: remote-doc dump FILE\n"
    "       remote-doc merge INTO FROM\n"
    "       remote-doc apply STORE ACTION_JSON\n"
    "       remote-doc sync STORE DIR\n";

void print_problems(const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "remote-doc: warning: %s\n", problem.c_str());
  }
}

// Says why a command failed; its exit status.
int fail(const std::string& reason) {
  std::fprintf(stderr, "remote-doc: %s\n", reason.c_str());
  return 1;
}

// Opens (creating when missing) a store for writing, its load problems said as warnings.
std::optional<varn_doc::OpenedDocument> open_for_writing(const char* store) {
  auto opened = varn_doc::open_document(store);
  if (!opened) {
    fail(opened.error());
    return std::nullopt;
  }
  print_problems(opened->problems);
  return std::move(*opened);
}

int dump(const char* file) {
  const auto opened = varn_doc::read_document(file);
  if (!opened) {
    std::fprintf(stderr, "remote-doc: %s\n", opened.error().c_str());
    return 1;
  }
  print_problems(opened->problems);
  ordered_json out;
  out["actor"] = varn_doc::actor_to_hex(opened->document.actor_id());
  out["heads"] = ordered_json::array();
  for (const auto& head : opened->document.heads()) {
    out["heads"].push_back(varn_doc::hash_to_hex(head));
  }
  out["changes"] = opened->document.changes().size();
  out["connections"] = ordered_json::array();
  for (const auto& profile : remote::doc::load_connections(opened->document)) {
    out["connections"].push_back(remote::doc::profile_json(profile));
  }
  std::cout << out.dump(2) << '\n';
  return 0;
}

int merge(const char* into, const char* from) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(into, error)) {
    std::fprintf(stderr, "remote-doc: no document store at %s\n", into);
    return 1;
  }
  auto opened = open_for_writing(into);
  if (!opened) {
    return 1;
  }
  const auto merged = varn_doc::merge_store_file(opened->document, from);
  if (!merged) {
    return fail(merged.error());
  }
  print_problems(merged->problems);
  std::printf("merged %zu new changes from %s into %s\n", merged->merged, from, into);
  return 0;
}

int apply(const char* store, std::string_view action_json) {
  const auto action = remote::actions::action_from_json(action_json);
  if (!action) {
    return fail(action.error());
  }
  auto opened = open_for_writing(store);
  if (!opened) {
    return 1;
  }
  if (auto applied = remote::actions::apply_remote_action(opened->document, *action); !applied) {
    return fail(applied.error());
  }
  std::printf("applied to %s\n", store);
  return 0;
}

int sync(const char* store, const char* folder) {
  // The folder first, so that a missing or unwritable one leaves even a new store unmade.
  if (auto checked = varn_doc::sync::SyncFolder::check(folder); !checked) {
    return fail(checked.error());
  }
  auto opened = open_for_writing(store);
  if (!opened) {
    return 1;
  }
  auto shared = varn_doc::sync::SyncFolder::open(folder, opened->document.actor_id());
  if (!shared) {
    return fail(shared.error());
  }
  auto taken = varn_doc::sync::take_back_published(opened->document, shared->take_published_changes());
  print_problems(taken.problems);
  auto round = varn_doc::sync::sync_round(opened->document, *shared);
  if (!round) {
    return fail(round.error());
  }
  print_problems(round->problems);
  // Another device writes as this store: continue under a new actor id, and exchange again.
  if (taken.unknown_own > 0 || round->written_elsewhere > 0) {
    const varn_doc::ActorId fresh = varn_doc::random_actor_id();
    if (auto recorded = opened->store->replace_actor(fresh); !recorded) {
      return fail(recorded.error());
    }
    if (auto became = opened->document.become_actor(fresh); !became) {
      return fail(became.error());
    }
    shared = varn_doc::sync::SyncFolder::open(folder, fresh);
    if (!shared) {
      return fail(shared.error());
    }
    round = varn_doc::sync::sync_round(opened->document, *shared);
    if (!round) {
      return fail(round.error());
    }
    print_problems(round->problems);
  }
  std::printf("imported %zu new changes (%zu files had changes to read, %zu changes wait for others); exported %zu changes to %s\n",
              round->imported, round->files_read, round->waiting, round->exported,
              shared->own_file().string().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "dump" && argc == 3) {
    return dump(argv[2]);
  }
  if (command == "merge" && argc == 4) {
    return merge(argv[2], argv[3]);
  }
  if (command == "apply" && argc == 4) {
    return apply(argv[2], argv[3]);
  }
  if (command == "sync" && argc == 4) {
    return sync(argv[2], argv[3]);
  }
  std::fputs(usage, stderr);
  return 2;
}
