#pragma once
// One exchange with a sync folder: import what the other devices wrote, then export what the
// folder lacks of this document (its own changes and any it merged from elsewhere).
#include <expected>
#include <string>
#include <vector>

#include "platform/doc/document.hpp"
#include "platform/doc/sync/sync_folder.hpp"

namespace varn_doc::sync {

struct RoundReport {
  std::size_t imported = 0;   // changes new to the document
  std::size_t waiting = 0;    // imported changes still waiting for ones not in the folder yet
  std::size_t exported = 0;   // changes appended to this device's file
  std::size_t files_read = 0;
  std::size_t written_elsewhere = 0;  // see Imported::written_elsewhere; nothing is exported then
  std::vector<std::string> problems;
};

std::expected<RoundReport, std::string> sync_round(Document& document, SyncFolder& folder);

}  // namespace varn_doc::sync
