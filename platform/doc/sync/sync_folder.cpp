/*
 * Exchanges changes through a shared folder in which a device writes one file of its own and only
 * reads the others. open reads the own file back into own_, in_folder_ and published_; import_new
 * then reads the other files from remembered cursors, and export_missing writes what in_folder_
 * lacks. Both rely on inspect_own, which compares the own file with the remembered device, inode
 * and end to choose between appending, rewriting and stopping. Once a change of this actor turns
 * up that was not written here, written_elsewhere_ is set and exports are refused.
 */
#include "platform/doc/sync/sync_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "platform/base/unique_fd.hpp"
#include "platform/doc/change_codec.hpp"
#include "platform/doc/sync/change_file_format.hpp"
#include "platform/doc/sync/frame_stream.hpp"

namespace varn_doc::sync {
namespace {

using varn_base::UniqueFd;

constexpr std::string_view file_suffix = ".changes";
// Rewritten frames go out in pieces of this size rather than all at once.
constexpr std::size_t write_batch_bytes = std::size_t{1} << 20;

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

// Takes exactly 32 lowercase hex digits and the suffix, 40 characters in all, so renamed copies
// and the temporary file of rewrite_own are passed over.
bool is_change_file_name(const std::string& name) {
  if (name.size() != 32 + file_suffix.size() || !name.ends_with(file_suffix)) {
    return false;
  }
  return std::all_of(name.begin(), name.begin() + 32,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// write may take fewer bytes than it was given, so the loop goes on with the rest. After an error,
// part of the bytes may already be in the file.
std::expected<void, int> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the magic at the start of a stream; the walk goes on after it.
std::expected<MagicCheck, int> read_magic(FrameStream& stream) {
  auto start = stream.peek(change_file_magic.size());
  if (!start) {
    return std::unexpected(start.error());
  }
  const MagicCheck check = check_magic(*start);
  // Only a complete magic is consumed; otherwise the stream stays where it was.
  if (check == MagicCheck::present) {
    stream.skip(change_file_magic.size());
  }
  return check;
}

}  // namespace

std::string change_file_name(const ActorId& actor) {
  return actor_to_hex(actor) + std::string(file_suffix);
}

SyncFolder::SyncFolder(std::filesystem::path folder, ActorId own)
    : folder_(std::move(folder)), own_actor_(own), own_name_(change_file_name(own)) {}

std::expected<void, std::string> SyncFolder::check(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return std::unexpected("sync folder " + folder.string() + ": " + system_text(errno));
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected("sync folder " + folder.string() + " is not a folder");
  }
  // AT_EACCESS tests the effective user, the one later opens run as. Execute permission is needed
  // to reach files inside the folder.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return std::unexpected("sync folder " + folder.string() + " is not writable: " + system_text(errno));
  }
  return {};
}

std::expected<SyncFolder, std::string> SyncFolder::open(const std::filesystem::path& folder, const ActorId& own) {
  if (auto checked = check(folder); !checked) {
    return std::unexpected(checked.error());
  }
  SyncFolder sync(folder, own);
  if (auto read = sync.read_own_file(); !read) {
    return std::unexpected(read.error());
  }
  return sync;
}

std::expected<void, std::string> SyncFolder::read_own_file() {
  const auto path = own_file();
  // O_NOFOLLOW refuses a symbolic link in place of the file, and O_NONBLOCK keeps the open from
  // hanging on a FIFO; the type is checked on the open descriptor.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    // A missing file is a normal first run: own_ stays as constructed and nothing counts as
    // published.
    if (errno == ENOENT) {
      return {};
    }
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(path.string() + " is not a regular file");
  }
  FrameStream stream(fd.get(), 0);
  auto magic = read_magic(stream);
  if (!magic) {
    return std::unexpected(path.string() + ": " + system_text(magic.error()));
  }
  switch (*magic) {
    case MagicCheck::foreign:
      return std::unexpected(path.string() + " is not a change file; move it out of the sync folder");
    case MagicCheck::incomplete:
      return {};  // a torn first write: rewritten from the start
    case MagicCheck::present:
      break;
  }
  std::optional<std::pair<ChangeHash, std::size_t>> last;
  auto walk = stream.walk([&](const StoredChange& change) {
    last.emplace(change.hash, change.bytes.size());
    // A frame that occurs twice in the file is published once.
    if (own_.written.insert(change.hash).second) {
      in_folder_.insert(change.hash);
      published_.push_back(change);
    }
  });
  if (!walk) {
    return std::unexpected(path.string() + ": " + system_text(walk.error()));
  }
  own_.device = status.st_dev;
  own_.inode = status.st_ino;
  // A half-written frame at the tail stays beyond own_.end, so the file is longer than remembered
  // and the next inspect_own looks at the rest.
  own_.end = walk->end;
  remember_last_frame(last ? &last->first : nullptr, last ? last->second : 0);
  return {};
}

// Judges the own file without changing it. Intact and torn let the caller append, replaced makes
// it write the whole file anew, and elsewhere ends writing for good.
std::expected<SyncFolder::OwnState, std::string> SyncFolder::inspect_own(int fd) {
  if (written_elsewhere_) {
    return OwnState::elsewhere;
  }
  const auto path = own_file();
  if (fd < 0) {
    return OwnState::replaced;  // gone (or never written)
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(path.string() + " is not a regular file");
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const bool same_file = status.st_dev == own_.device && status.st_ino == own_.inode;
  if (own_.end == 0) {
    return OwnState::replaced;  // nothing of ours in it yet: written from the start
  }
  // The usual case costs one fstat: same file and same length mean no content is read.
  if (same_file && size == own_.end) {
    return OwnState::intact;
  }
  // A file that only grew past our end normally holds a torn append of ours: the start of one
  // frame. Anything else means the file was written over in place, and all of it is read.
  std::vector<StoredChange> unknown;
  std::size_t ours = 0;
  bool torn = false;
  // The first pass reads just the tail past own_.end, if the file still ends there as written.
  // Unless it finds a single unfinished frame, a second pass reads the whole file. When the tail
  // pass does not apply, the first pass is already the full one and the loop ends after it.
  for (const bool from_end : {same_file && size > own_.end && ends_as_written(fd), false}) {
    FrameStream stream(fd, from_end ? own_.end : 0);
    if (!from_end) {
      auto magic = read_magic(stream);
      if (!magic) {
        return std::unexpected(path.string() + ": " + system_text(magic.error()));
      }
      if (*magic != MagicCheck::present) {
        return OwnState::replaced;
      }
    }
    // The full pass meets the tail's changes again, so what the tail pass collected is dropped
    // rather than counted twice.
    unknown.clear();
    ours = 0;
    bool whole_frames = false;
    auto walk = stream.walk([&](const StoredChange& change) {
      whole_frames = true;
      if (own_.written.contains(change.hash)) {
        return;
      }
      // Only unknown changes by our own actor prove a second writer; those of other actors are
      // collected but do not stop the writing on their own.
      ours += change_author(change.bytes) == own_actor_ ? 1 : 0;
      unknown.push_back(change);
    });
    if (!walk) {
      return std::unexpected(path.string() + ": " + system_text(walk.error()));
    }
    // Say own_.end is 5000 and the size 5020: 20 bytes cannot hold the 36-byte header, so the walk
    // reports one problem, ends inside a frame, and the file is torn. A damaged frame before that
    // would add a second problem and lead to the full pass.
    if (from_end && !whole_frames && walk->problems.size() == 1 && walk->ends_inside_frame) {
      torn = true;
      break;
    }
    if (!from_end) {
      break;
    }
  }
  if (ours > 0) {
    written_elsewhere_ = true;
    elsewhere_count_ = ours;
    // Kept for import_new, which hands them to the document even if an export came across them.
    found_elsewhere_ = std::move(unknown);
    return OwnState::elsewhere;
  }
  return torn ? OwnState::torn : OwnState::replaced;
}

// Compares the bytes at the last frame's place with the header remembered for it, length and hash,
// or with the magic when no frame was written. A short read counts as a mismatch.
bool SyncFolder::ends_as_written(int fd) const {
  std::vector<std::uint8_t> found(own_.last_header.size());
  return !found.empty() &&
         ::pread(fd, found.data(), found.size(), static_cast<off_t>(own_.last_frame_at)) ==
             static_cast<ssize_t>(found.size()) &&
         found == own_.last_header;
}

void SyncFolder::remember_last_frame(const ChangeHash* last, std::size_t last_bytes) {
  own_.last_header.clear();
  if (last == nullptr) {
    own_.last_frame_at = 0;
    own_.last_header.assign(change_file_magic.begin(), change_file_magic.end());
    return;
  }
  // own_.end must already be up to date here. With an end of 1044 and a last change of 1000 bytes,
  // the frame starts at 1044 - 36 - 1000 = 8, right after the magic.
  own_.last_frame_at = own_.end - frame_header_bytes - last_bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    own_.last_header.push_back(static_cast<std::uint8_t>(last_bytes >> shift));
  }
  own_.last_header.insert(own_.last_header.end(), last->begin(), last->end());
}

std::string SyncFolder::elsewhere_text() const {
  return own_name_ + " holds " + std::to_string(elsewhere_count_) +
         " changes of this device's actor id that this device did not write: another device runs with a "
         "copy of this document store (a copied or restored home folder). This device stops writing "
         "that file and continues under a new actor id, so the edits of both devices survive";
}

// Fails only when the folder cannot be listed; trouble with a single file becomes a problem line
// and the other files are still read.
std::expected<Imported, std::string> SyncFolder::import_new() {
  Imported imported;
  bool found_now = false;
  if (!written_elsewhere_) {
    UniqueFd fd(::open(own_file().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd || errno == ENOENT) {
      (void)inspect_own(fd.get());  // a replaced file is rewritten by the next export
    }
    found_now = written_elsewhere_;
  }
  // The other device's changes are handed over here whoever found them first: an export that
  // found them has already said so, and kept them for this import.
  if (found_now || !found_elsewhere_.empty()) {
    imported.written_elsewhere = elsewhere_count_;
    if (found_now) {
      imported.problems.push_back(elsewhere_text());
    }
    for (StoredChange& change : found_elsewhere_) {
      // A change already met in another file is not handed over again.
      if (in_folder_.insert(change.hash).second) {
        imported.changes.push_back(std::move(change));
      }
    }
    found_elsewhere_.clear();
  }
  std::error_code error;
  std::vector<std::string> names;
  // The error_code forms are used because a range-based for would throw when a step fails. A
  // failed step ends the loop and is checked after it.
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name != own_name_ && is_change_file_name(name)) {
      names.push_back(std::move(name));
    }
  }
  if (error) {
    return std::unexpected("sync folder " + folder_.string() + ": " + error.message());
  }
  // Directory order is unspecified; sorting makes the import order repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    import_file(name, imported);
  }
  return imported;
}

// Reads one other device's file from where its cursor stands; a name seen for the first time gets
// a fresh cursor. Every way out goes through `report`, which keeps cursor.last_problem current.
void SyncFolder::import_file(const std::string& name, Imported& imported) {
  Cursor& cursor = cursors_[name];
  std::vector<std::string> problems;
  const auto report = [&] {
    std::string joined;
    for (const std::string& problem : problems) {
      joined += (joined.empty() ? "" : "\n") + name + ": " + problem;
    }
    // The same text as on the previous pass is held back, so a lasting problem is not repeated at
    // each import. A pass without problems clears the memory.
    if (!joined.empty() && joined != cursor.last_problem) {
      for (const std::string& problem : problems) {
        imported.problems.push_back(name + ": " + problem);
      }
    }
    cursor.last_problem = joined;
  };
  UniqueFd fd(::open((folder_ / name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (!fd || ::fstat(fd.get(), &status) != 0) {
    problems.push_back("cannot be read: " + system_text(errno));
    return report();
  }
  if (!S_ISREG(status.st_mode)) {
    problems.push_back("is not a regular file; skipped");
    return report();
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const bool same_file = status.st_dev == cursor.device && status.st_ino == cursor.inode;
  if (same_file && size == cursor.seen_size && same_time(status.st_mtim, cursor.seen_mtime)) {
    return report();  // nothing new; an unframeable or damaged tail is not read again
  }
  // Another inode or a file shorter than the cursor means it was replaced, so reading restarts at
  // the beginning; in_folder_ filters out the changes already imported. The last problem is
  // carried over to avoid repeating it.
  if (!same_file || size < cursor.offset) {
    cursor = Cursor{status.st_dev, status.st_ino, 0, 0, {}, std::move(cursor.last_problem)};
  }
  cursor.seen_size = size;
  cursor.seen_mtime = status.st_mtim;
  // The file was touched, but nothing lies past the last whole frame.
  if (size == cursor.offset) {
    return report();
  }
  FrameStream stream(fd.get(), cursor.offset);
  // A cursor past zero has already seen the magic, and its offset is the start of a frame.
  if (cursor.offset == 0) {
    auto magic = read_magic(stream);
    if (!magic) {
      problems.push_back("cannot be read: " + system_text(magic.error()));
      return report();
    }
    switch (*magic) {
      case MagicCheck::foreign:
        problems.push_back("is not a change file; skipped");
        return report();
      case MagicCheck::incomplete:
        // The magic has not fully arrived: no problem is reported, and the offset stays at zero so
        // that a later pass checks it again.
        return report();
      case MagicCheck::present:
        break;
    }
  }
  bool gained = false;
  auto walk = stream.walk([&](const StoredChange& change) {
    // in_folder_ spans all files, so a change found in several of them is imported once.
    if (in_folder_.insert(change.hash).second) {
      imported.changes.push_back(change);
      gained = true;
    }
  });
  if (!walk) {
    problems.push_back("cannot be read: " + system_text(walk.error()));
    return report();
  }
  // With whole frames up to byte 1044 in a file of 1100, the next pass starts at 1044 and reads
  // the unfinished frame from its start.
  cursor.offset = walk->end;
  problems = std::move(walk->problems);
  imported.files_read += gained ? 1 : 0;
  report();
}

std::expected<Exported, std::string> SyncFolder::export_missing(std::span<const StoredChange> changes) {
  // `changes` also serves as the stored set here, so it has to include everything this device
  // published before, or a rewrite would leave those changes out.
  return export_missing(changes, [changes](const std::function<void(const StoredChange&)>& take)
                                     -> std::expected<void, std::string> {
    for (const StoredChange& change : changes) {
      take(change);
    }
    return {};
  });
}

std::expected<Exported, std::string> SyncFolder::export_missing(std::span<const StoredChange> changes,
                                                                const StoredChanges& stored) {
  if (written_elsewhere_) {
    return std::unexpected(elsewhere_text());
  }
  std::vector<const StoredChange*> fresh;
  for (const StoredChange& change : changes) {
    // A change that any file read so far holds is not written again, even if another device
    // published it.
    if (!in_folder_.contains(change.hash)) {
      fresh.push_back(&change);
    }
  }
  const auto path = own_file();
  // One descriptor for checking and appending: the file checked is the file written.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  // A missing file goes on with an empty descriptor; inspect_own calls that replaced, and the file
  // is created by rewrite_own.
  if (!fd && errno != ENOENT) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  auto state = inspect_own(fd.get());
  if (!state) {
    return std::unexpected(state.error());
  }
  switch (*state) {
    case OwnState::elsewhere:
      return std::unexpected(elsewhere_text());
    case OwnState::replaced:
      // Once something was published, a vanished file is written again even when nothing is new.
      if (fresh.empty() && own_.end == 0) {
        return Exported{};  // nothing published yet, nothing to publish
      }
      return rewrite_own(fresh, stored);
    case OwnState::torn:
    case OwnState::intact:
      break;
  }
  Exported exported;
  // A torn tail is left in place until there is something to append.
  if (fresh.empty()) {
    return exported;
  }
  // Whatever lies past the last whole frame is a torn append of ours: cut it off (the file is
  // the one last written and longer, so this only ever shortens it).
  if (*state == OwnState::torn && ::ftruncate(fd.get(), static_cast<off_t>(own_.end)) != 0) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  std::vector<std::uint8_t> frames;
  for (const StoredChange* change : fresh) {
    append_frame(frames, *change);
  }
  // The descriptor still stands at byte 0, since the checks read with pread and ftruncate does not
  // move it. Without the seek the frames would overwrite the magic.
  if (::lseek(fd.get(), static_cast<off_t>(own_.end), SEEK_SET) < 0) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  if (auto written = write_all(fd.get(), frames); !written) {
    return std::unexpected(path.string() + ": " + system_text(written.error()));
  }
  if (::fsync(fd.get()) != 0) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  // Memory is updated only after fsync succeeded, so after a failure these changes still count as
  // missing from the folder.
  own_.end += frames.size();
  // Comes after own_.end has moved, because the frame's start is worked out back from the end.
  remember_last_frame(&fresh.back()->hash, fresh.back()->bytes.size());
  for (const StoredChange* change : fresh) {
    in_folder_.insert(change->hash);
    own_.written.insert(change->hash);
  }
  exported.changes = fresh.size();
  exported.bytes = frames.size();
  return exported;
}

// Builds the complete file from the stored changes and the fresh ones, then swaps it in. own_ and
// in_folder_ change only once the rename has succeeded, so a failure leaves the old file and the
// old state.
std::expected<Exported, std::string> SyncFolder::rewrite_own(std::span<const StoredChange*> fresh,
                                                             const StoredChanges& stored) {
  const auto path = own_file();
  // Written beside it and moved over it, so a reader sees the old file or the whole new one. The
  // name is not a change file's: readers pass over it.
  const auto temporary = folder_ / ("." + own_name_ + ".new");
  ::unlink(temporary.c_str());
  // The unlink clears what an interrupted rewrite left behind; O_EXCL then makes sure the file
  // written is newly created.
  UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) {
    return std::unexpected(temporary.string() + ": " + system_text(errno));
  }
  std::set<ChangeHash> written;
  std::vector<std::uint8_t> frames(change_file_magic.begin(), change_file_magic.end());
  std::uint64_t end = 0;
  int write_error = 0;
  std::optional<std::pair<ChangeHash, std::size_t>> last;
  const auto put = [&](const StoredChange& change) {
    // The callback cannot stop the reader that calls it, so after a write error the remaining
    // changes are ignored. The set keeps a change that is both stored and fresh from being written
    // twice.
    if (write_error != 0 || !written.insert(change.hash).second) {
      return;
    }
    last.emplace(change.hash, change.bytes.size());
    append_frame(frames, change);
    if (frames.size() >= write_batch_bytes) {
      if (auto done = write_all(out.get(), frames); !done) {
        write_error = done.error();
      }
      end += frames.size();
      frames.clear();
    }
  };
  const auto fail = [&](const std::string& why) {
    ::unlink(temporary.c_str());
    // The callers turn errno into text before calling, so the unlink cannot change the reported
    // error.
    return std::unexpected(path.string() + ": " + why);
  };
  // What this device had written, as its store holds it, then what is new.
  if (!own_.written.empty()) {
    auto read = stored([&](const StoredChange& change) {
      // The store also holds other devices' changes; only those this file had carried are copied
      // back.
      if (own_.written.contains(change.hash)) {
        put(change);
      }
    });
    if (!read) {
      return fail("cannot be rewritten: " + read.error());
    }
  }
  for (const StoredChange* change : fresh) {
    put(*change);
  }
  // The last batch, below the size limit, is still in memory; for a small file this is the only
  // write, magic included.
  if (write_error == 0) {
    if (auto done = write_all(out.get(), frames); !done) {
      write_error = done.error();
    }
    end += frames.size();
  }
  struct stat status {};
  // The inode is taken before the rename, which keeps it, so it identifies the file under its
  // final name too.
  if (write_error != 0 || ::fsync(out.get()) != 0 || ::fstat(out.get(), &status) != 0) {
    return fail(system_text(write_error != 0 ? write_error : errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return fail(system_text(errno));
  }
  Exported exported;
  // False for the very first publication, when there was no earlier content to replace.
  exported.rewritten = own_.end > 0;
  exported.bytes = end;
  exported.changes = fresh.size();
  // Has to precede the next statement, which moves `written` away.
  in_folder_.insert(written.begin(), written.end());
  own_ = OwnFile{status.st_dev, status.st_ino, end, std::move(written), 0, {}};
  remember_last_frame(last ? &last->first : nullptr, last ? last->second : 0);
  return exported;
}

}  // namespace varn_doc::sync
