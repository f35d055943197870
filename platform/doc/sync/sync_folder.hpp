#pragma once
// A folder shared by the user's devices through a folder-sync engine (Syncthing, Nextcloud, a
// network share, a USB stick). Each device appends its changes to one file of its own, named
// by its actor id, and reads the files of the others; so the engine never sees two writers of
// one file, and whatever order files arrive in, the document merges them the same way.
//
// Nothing outside the folder is ever written. A damaged or foreign file is reported and
// skipped without stopping the rest; a file that shrinks or is replaced is read again from the
// start (the document ignores changes it already has). Files are read a frame at a time, and a
// file is read again only when its size or modification time changed. Used from one thread.
//
// This device's own file is checked before each append: when it is gone, or is not the file (or
// the length) last written, it is written anew from everything the device has stored, never
// padded. When it holds changes of this device's actor that this device did not write, another
// device runs with a copy of this store: that is reported once, and the folder writes nothing
// more until the device continues under a new actor id (and opens the folder again with it).
#include <sys/types.h>

#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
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
  // Changes of this device's actor that it did not write, found in its own file (their changes
  // are among `changes`). Not zero once, when a copy of this store is found writing elsewhere.
  std::size_t written_elsewhere = 0;
};

struct Exported {
  std::size_t changes = 0;
  std::size_t bytes = 0;
  bool rewritten = false;  // the own file was written anew from everything stored
};

// Every change this device has stored, one at a time: what its own file is rewritten from.
using StoredChanges =
    std::function<std::expected<void, std::string>(const std::function<void(const StoredChange&)>&)>;

// "<32 lower-case hex digits>.changes": the file of the device with that actor id.
std::string change_file_name(const ActorId& actor);

class SyncFolder {
 public:
  // Fails with a clear text when the folder is missing, not a folder, or not writable, or when
  // this device's file there is not a change file.
  static std::expected<SyncFolder, std::string> open(const std::filesystem::path& folder, const ActorId& own);
  // The folder checks of `open` alone, for a caller that must not touch anything else first.
  static std::expected<void, std::string> check(const std::filesystem::path& folder);

  // The changes this device's own file held when the folder was opened: what the device has
  // published. Its document takes them back, so that no sequence number it published is used
  // again even when its store lost the change.
  std::vector<StoredChange> take_published_changes() { return std::move(published_); }

  // What the other devices' files gained since the last call (and a copy of this store writing
  // to this device's file, the first time it is seen).
  std::expected<Imported, std::string> import_new();
  // Appends each of `changes` that the folder does not hold yet to this device's file, or
  // rewrites the file from `stored` when it is not the one last written; writes nothing when
  // there is nothing to do. Every change handed here must be stored already.
  std::expected<Exported, std::string> export_missing(std::span<const StoredChange> changes,
                                                      const StoredChanges& stored);
  // As above, where `changes` is everything stored.
  std::expected<Exported, std::string> export_missing(std::span<const StoredChange> changes);

  // True once another device is found writing as this one: nothing is written from then on.
  bool written_elsewhere() const { return written_elsewhere_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path own_file() const { return folder_ / own_name_; }

 private:
  struct Cursor {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t offset = 0;  // end of the last whole frame read (0: the magic is not read yet)
    std::uint64_t seen_size = 0;  // size and modification time when last read
    timespec seen_mtime{};
    std::string last_problem;  // said once until it changes
  };
  // The own file as last written by this device.
  struct OwnFile {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t end = 0;  // past the last whole frame; 0: nothing of ours there
    std::set<ChangeHash> written;
    // The header of the last frame (or the magic): still there when the file was only appended to.
    std::uint64_t last_frame_at = 0;
    std::vector<std::uint8_t> last_header;
  };
  enum class OwnState { intact, torn, replaced, elsewhere };

  SyncFolder(std::filesystem::path folder, ActorId own);
  std::expected<void, std::string> read_own_file();
  void import_file(const std::string& name, Imported& imported);
  // Compares the open own file (`fd`, or none when it is missing) with what was last written.
  std::expected<OwnState, std::string> inspect_own(int fd);
  std::expected<Exported, std::string> rewrite_own(std::span<const StoredChange*> fresh,
                                                   const StoredChanges& stored);
  std::string elsewhere_text() const;
  bool ends_as_written(int fd) const;
  // `last` ends at own_.end; none: the file holds the magic alone.
  void remember_last_frame(const ChangeHash* last, std::size_t last_bytes);

  std::filesystem::path folder_;
  ActorId own_actor_{};
  std::string own_name_;
  OwnFile own_;
  std::vector<StoredChange> published_;
  bool written_elsewhere_ = false;
  std::vector<StoredChange> found_elsewhere_;  // handed out by the next import
  std::size_t elsewhere_count_ = 0;
  std::map<std::string, Cursor> cursors_;
  std::set<ChangeHash> in_folder_;
};

}  // namespace varn_doc::sync
