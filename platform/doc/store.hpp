#pragma once
// One replica's changes in one SQLite database file. Every change that becomes part of the
// document is written before the write that made it returns, a batch in one transaction, so a
// process killed at any moment loses at most the change it was writing. A write that meets
// another process's write lock fails at once rather than wait on the UI thread; the document
// keeps the change and stores it with the next write (or Document::persist_pending).
// Opening rebuilds the document from the stored changes; a stored change that is damaged or
// larger than any change may be is reported and skipped, and a file whose schema is not the
// store's is refused.
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/document.hpp"

namespace varn_doc {

class Store {
 public:
  struct Contents {
    std::vector<StoredChange> changes;  // in the order they were stored, damaged rows left out
    std::vector<std::string> problems;  // one line per damaged row
  };

  // Opens the store, creating the file (mode 0600) and the replica's actor id when missing.
  static std::expected<std::unique_ptr<Store>, std::string> open(const std::filesystem::path& path);
  // Opens an existing store without ever writing to it.
  static std::expected<std::unique_ptr<Store>, std::string> open_read_only(const std::filesystem::path& path);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const ActorId& actor() const { return actor_; }
  // Records another actor id for this replica (Document::become_actor); fails at once, changing
  // nothing, while another process holds the write lock.
  std::expected<void, std::string> replace_actor(const ActorId& fresh);
  std::expected<void, std::string> append(std::span<const StoredChange> changes);
  std::expected<Contents, std::string> read_all() const;
  // Hands each intact stored change to `take`, in stored order, without holding them all;
  // returns one line per damaged row.
  std::expected<std::vector<std::string>, std::string> read_each(
      const std::function<void(StoredChange)>& take) const;

 private:
  struct Connection;
  Store(std::unique_ptr<Connection> connection, const ActorId& actor);

  std::unique_ptr<Connection> connection_;
  ActorId actor_{};
};

struct OpenedDocument {
  Document document;
  std::vector<std::string> problems;  // damaged rows, changes left waiting for dependencies
  std::shared_ptr<Store> store;       // the document's sink writes here; none when only read
};

// Opens the store at `path` and rebuilds its document; from then on the document writes every
// new change (local or merged) into the store.
std::expected<OpenedDocument, std::string> open_document(const std::filesystem::path& path);

// Rebuilds the document of an existing store without ever writing to it; the document is not
// attached to the store.
std::expected<OpenedDocument, std::string> read_document(const std::filesystem::path& path);

struct MergeReport {
  std::size_t merged = 0;  // changes new to the document
  std::vector<std::string> problems;
};

// Merges every change stored in another replica's file into `document` (and so into its store).
// Opening the other file may wait up to five seconds for its writer: not for the UI thread.
std::expected<MergeReport, std::string> merge_store_file(Document& document,
                                                         const std::filesystem::path& other);

}  // namespace varn_doc
