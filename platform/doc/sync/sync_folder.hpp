#pragma once
// A folder shared by the user's devices through a folder-sync engine (Syncthing, Nextcloud, a
// network share, a USB stick). Each device appends its changes to one file of its own, named
// by its actor id, and reads the files of the others; so the engine never sees two writers of
// one file, and whatever order files arrive in, the document merges them the same way.
//
// Nothing outside the folder is ever written. A damaged or foreign file is reported and
// skipped without stopping the rest; a file that shrinks or is replaced is read again from the
// start (the document ignores changes it already has). Used from one thread.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/document.hpp"

namespace varn_doc::sync {

struct Imported {
  std::vector<StoredChange> changes;  // hash-checked, not seen in the folder before
  std::vector<std::string> problems;  // one line per file or change skipped
  std::size_t files_read = 0;         // other devices' files that had something new
};

struct Exported {
  std::size_t changes = 0;
  std::size_t bytes = 0;
};

// "<32 lower-case hex digits>.changes": the file of the device with that actor id.
std::string change_file_name(const ActorId& actor);

class SyncFolder {
 public:
  // Fails with a clear text when the folder is missing, not a folder, or not writable, or when
  // this device's file there is not a change file.
  static std::expected<SyncFolder, std::string> open(const std::filesystem::path& folder, const ActorId& own);
  // The folder checks of `open` alone, for a caller that must not touch anything else first.
  static std::expected<void, std::string> check(const std::filesystem::path& folder);

  // What the other devices' files gained since the last call.
  std::expected<Imported, std::string> import_new();
  // Appends each of `changes` that the folder does not hold yet to this device's file; writes
  // nothing when there is none.
  std::expected<Exported, std::string> export_missing(std::span<const StoredChange> changes);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path own_file() const { return folder_ / own_name_; }

 private:
  struct Cursor {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t offset = 0;  // end of the last whole frame read (0: the magic is not read yet)
    std::string last_problem;  // said once until it changes
  };

  SyncFolder(std::filesystem::path folder, std::string own_name);
  std::expected<void, std::string> read_own_file();
  void import_file(const std::string& name, Imported& imported);

  std::filesystem::path folder_;
  std::string own_name_;
  std::uint64_t own_valid_end_ = 0;  // a torn append past it is cut off before the next one
  std::map<std::string, Cursor> cursors_;
  std::set<ChangeHash> in_folder_;
};

}  // namespace varn_doc::sync
