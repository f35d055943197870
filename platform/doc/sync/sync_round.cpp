#include "platform/doc/sync/sync_round.hpp"

namespace varn_doc::sync {

std::expected<RoundReport, std::string> sync_round(Document& document, SyncFolder& folder) {
  auto imported = folder.import_new();
  if (!imported) {
    return std::unexpected(imported.error());
  }
  RoundReport report;
  report.files_read = imported->files_read;
  report.problems = std::move(imported->problems);
  const ApplyReport applied = document.apply_stored(imported->changes);
  report.imported = applied.applied;
  report.waiting = applied.waiting;
  for (const std::string& error : applied.errors) {
    report.problems.push_back(error);
  }
  auto exported = folder.export_missing(document.changes());
  if (!exported) {
    return std::unexpected(exported.error());
  }
  report.exported = exported->changes;
  return report;
}

}  // namespace varn_doc::sync
