#include "platform/doc/sync/sync_round.hpp"

namespace varn_doc::sync {

std::expected<RoundReport, std::string> sync_round(Document& document, SyncFolder& folder) {
  auto imported = folder.import_new();
  if (!imported) {
    return std::unexpected(imported.error());
  }
  RoundReport report;
  report.files_read = imported->files_read;
  report.written_elsewhere = imported->written_elsewhere;
  report.problems = std::move(imported->problems);
  const ApplyReport applied = document.apply_stored(imported->changes);
  report.imported = applied.applied;
  report.waiting = applied.waiting;
  for (const std::string& error : applied.errors) {
    report.problems.push_back(error);
  }
  if (folder.written_elsewhere()) {
    return report;  // the caller continues under a new actor id before writing again
  }
  // Only what the store holds may leave: a change published but never stored would have its
  // sequence number used again after a restart.
  auto exported = folder.export_missing(std::span(document.changes()).first(document.persisted_count()));
  if (!exported) {
    return std::unexpected(exported.error());
  }
  report.exported = exported->changes;
  return report;
}

}  // namespace varn_doc::sync
