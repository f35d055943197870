#include "platform/doc/sync/sync_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/base/overloaded.hpp"
#include "platform/base/unique_fd.hpp"
#include "platform/doc/change_codec.hpp"
#include "platform/doc/sync/change_file_format.hpp"

namespace varn_doc::sync {
namespace {

using varn_base::UniqueFd;

constexpr std::string_view file_suffix = ".changes";

std::string system_text(int error_number) {
  return std::system_category().message(error_number);
}

bool is_change_file_name(const std::string& name) {
  if (name.size() != 32 + file_suffix.size() || !name.ends_with(file_suffix)) {
    return false;
  }
  return std::all_of(name.begin(), name.begin() + 32,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The bytes of an open file from `offset` to its end.
std::expected<std::vector<std::uint8_t>, int> read_from(int fd, std::uint64_t offset) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(offset + bytes.size()));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(errno);
    }
    if (got == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
}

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

// Walks the frames of `bytes` (the file from `base` on), handing each good change to `take`;
// answers where the next read starts and the problem that stopped or marred it, if any.
struct Walk {
  std::uint64_t end = 0;
  std::vector<std::string> problems;
};
template <typename Take>
Walk walk_frames(std::span<const std::uint8_t> bytes, std::uint64_t base, Take&& take) {
  Walk walk{base, {}};
  std::size_t at = 0;
  for (bool more = true; more && at < bytes.size();) {
    const FrameAt frame = read_frame(bytes, at);
    std::visit(varn_base::Overloaded{
                   [&](const FrameAt::Change& found) {
                     take(found.change);
                     at = found.next;
                   },
                   [&](const FrameAt::Damaged& damaged) {
                     walk.problems.push_back("the change at byte " + std::to_string(base + at) +
                                            " does not match its hash; skipped");
                     at = damaged.next;
                   },
                   [&](const FrameAt::Incomplete&) {
                     walk.problems.push_back("ends inside a change at byte " + std::to_string(base + at) +
                                             "; the rest is read when it arrives");
                     more = false;
                   },
                   [&](const FrameAt::Unframeable& bad) {
                     walk.problems.push_back("a change at byte " + std::to_string(base + at) + " claims " +
                                             std::to_string(bad.length) + " bytes; the rest of the file is skipped");
                     more = false;
                   },
               },
               frame.found);
    walk.end = base + at;
  }
  return walk;
}

}  // namespace

std::string change_file_name(const ActorId& actor) {
  return actor_to_hex(actor) + std::string(file_suffix);
}

SyncFolder::SyncFolder(std::filesystem::path folder, std::string own_name)
    : folder_(std::move(folder)), own_name_(std::move(own_name)) {}

std::expected<void, std::string> SyncFolder::check(const std::filesystem::path& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    return std::unexpected("sync folder " + folder.string() + ": " + system_text(errno));
  }
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected("sync folder " + folder.string() + " is not a folder");
  }
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return std::unexpected("sync folder " + folder.string() + " is not writable: " + system_text(errno));
  }
  return {};
}

std::expected<SyncFolder, std::string> SyncFolder::open(const std::filesystem::path& folder, const ActorId& own) {
  if (auto checked = check(folder); !checked) {
    return std::unexpected(checked.error());
  }
  SyncFolder sync(folder, change_file_name(own));
  if (auto read = sync.read_own_file(); !read) {
    return std::unexpected(read.error());
  }
  return sync;
}

std::expected<void, std::string> SyncFolder::read_own_file() {
  const auto path = own_file();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT) {
      return {};
    }
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(path.string() + " is not a regular file");
  }
  auto bytes = read_from(fd.get(), 0);
  if (!bytes) {
    return std::unexpected(path.string() + ": " + system_text(bytes.error()));
  }
  switch (check_magic(*bytes)) {
    case MagicCheck::foreign:
      return std::unexpected(path.string() + " is not a change file; move it out of the sync folder");
    case MagicCheck::incomplete:
      return {};  // a torn first write: rewritten from the start
    case MagicCheck::present:
      break;
  }
  const auto frames = std::span<const std::uint8_t>(*bytes).subspan(change_file_magic.size());
  const Walk walk = walk_frames(frames, change_file_magic.size(),
                                [&](const StoredChange& change) { in_folder_.insert(change.hash); });
  own_valid_end_ = walk.end;
  return {};
}

std::expected<Imported, std::string> SyncFolder::import_new() {
  Imported imported;
  std::error_code error;
  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name != own_name_ && is_change_file_name(name)) {
      names.push_back(std::move(name));
    }
  }
  if (error) {
    return std::unexpected("sync folder " + folder_.string() + ": " + error.message());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    import_file(name, imported);
  }
  return imported;
}

void SyncFolder::import_file(const std::string& name, Imported& imported) {
  Cursor& cursor = cursors_[name];
  std::vector<std::string> problems;
  const auto report = [&] {
    std::string joined;
    for (const std::string& problem : problems) {
      joined += (joined.empty() ? "" : "\n") + name + ": " + problem;
    }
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
  if (status.st_dev != cursor.device || status.st_ino != cursor.inode || size < cursor.offset) {
    cursor = Cursor{status.st_dev, status.st_ino, 0, std::move(cursor.last_problem)};
  }
  if (size == cursor.offset) {
    return report();
  }
  auto bytes = read_from(fd.get(), cursor.offset);
  if (!bytes) {
    problems.push_back("cannot be read: " + system_text(bytes.error()));
    return report();
  }
  std::span<const std::uint8_t> frames(*bytes);
  std::uint64_t base = cursor.offset;
  if (cursor.offset == 0) {
    switch (check_magic(frames)) {
      case MagicCheck::foreign:
        problems.push_back("is not a change file; skipped");
        return report();
      case MagicCheck::incomplete:
        return report();
      case MagicCheck::present:
        frames = frames.subspan(change_file_magic.size());
        base = change_file_magic.size();
        break;
    }
  }
  bool gained = false;
  const Walk walk = walk_frames(frames, base, [&](const StoredChange& change) {
    if (in_folder_.insert(change.hash).second) {
      imported.changes.push_back(change);
      gained = true;
    }
  });
  cursor.offset = walk.end;
  problems = walk.problems;
  imported.files_read += gained ? 1 : 0;
  report();
}

std::expected<Exported, std::string> SyncFolder::export_missing(std::span<const StoredChange> changes) {
  std::vector<std::uint8_t> frames;
  Exported exported;
  std::vector<const StoredChange*> fresh;
  for (const StoredChange& change : changes) {
    if (!in_folder_.contains(change.hash)) {
      fresh.push_back(&change);
    }
  }
  if (fresh.empty()) {
    return exported;
  }
  const auto path = own_file();
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(path.string() + " is not a regular file");
  }
  if (own_valid_end_ == 0) {
    frames.assign(change_file_magic.begin(), change_file_magic.end());
  }
  // Whatever lies past the last whole frame is a torn append of ours: cut it off.
  if (static_cast<std::uint64_t>(status.st_size) != own_valid_end_ &&
      ::ftruncate(fd.get(), static_cast<off_t>(own_valid_end_)) != 0) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  for (const StoredChange* change : fresh) {
    append_frame(frames, *change);
  }
  if (::lseek(fd.get(), static_cast<off_t>(own_valid_end_), SEEK_SET) < 0) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  if (auto written = write_all(fd.get(), frames); !written) {
    return std::unexpected(path.string() + ": " + system_text(written.error()));
  }
  if (::fsync(fd.get()) != 0) {
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  own_valid_end_ += frames.size();
  for (const StoredChange* change : fresh) {
    in_folder_.insert(change->hash);
  }
  exported.changes = fresh.size();
  exported.bytes = frames.size();
  return exported;
}

}  // namespace varn_doc::sync
