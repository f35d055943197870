/*
 * Applies a device's own published changes to its document again and counts those the document
 * lacked. Two rounds keep the count exact: other authors' changes go in first, so the second
 * report concerns this device's actor alone. The actor id itself is left as it is here; the caller
 * acts on unknown_own.
 */
#include "platform/doc/sync/published_changes.hpp"

#include <algorithm>
#include <iterator>

#include "platform/doc/change_codec.hpp"

namespace varn_doc::sync {

TakenBack take_back_published(Document& document, std::vector<StoredChange> published) {
  // Other actors' changes first: ours may build on them.
  const ActorId own = document.actor_id();
  const auto ours_from = std::stable_partition(published.begin(), published.end(), [&](const StoredChange& change) {
    return change_author(change.bytes) != own;
  });
  const std::vector<StoredChange> ours(std::make_move_iterator(ours_from), std::make_move_iterator(published.end()));
  published.erase(ours_from, published.end());
  TakenBack taken;
  taken.problems = document.apply_stored(published).errors;
  const std::size_t waiting_before = document.waiting_count();
  ApplyReport report = document.apply_stored(ours);
  const std::size_t waiting_after = document.waiting_count();
  // With 3 applied, 1 error and the waiting count going from 2 to 4, the result is 6. A waiting
  // count that fell adds nothing, as the unsigned difference would wrap.
  taken.unknown_own = report.applied + report.errors.size() + (waiting_after > waiting_before ? waiting_after - waiting_before : 0);
  taken.problems.insert(taken.problems.end(), report.errors.begin(), report.errors.end());
  if (taken.unknown_own > 0) {
    taken.problems.push_back("this device's file in the sync folder holds " + std::to_string(taken.unknown_own) +
                             " changes of its actor id that its store did not have (a copied or restored store, or "
                             "edits an earlier run published and lost); continuing under a new actor id");
  }
  return taken;
}

}  // namespace varn_doc::sync
