/*
 * Vets, reads and atomically replaces the host-key store, working relative to an open descriptor
 * of its parent directory. vet_store_file opens and judges that directory and looks at the file,
 * and the VettedStoreFile it returns carries the descriptor on to read_store_file and
 * replace_store_file. Reading judges the file once more through its own descriptor, while
 * replacing goes through a TemporaryStoreFile in the same directory. System failures come back as
 * the text of errno, and broken rules as fixed sentences.
 */
#include "remote/ssh/store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/base/uuid.hpp"

namespace remote::ssh {
namespace {

using varn_base::UniqueFd;

// Any bit left after masking means refusal: 0700 & 0077 is 0 and passes, 0750 & 0077 leaves 0050
// and fails.
constexpr mode_t kGroupOrOther = 0077;
constexpr mode_t kPrivateFileMode = 0600;

// Takes a status from lstat as well as from fstat. With lstat a link reports its own type, so a
// link to a directory fails the first test.
std::expected<void, std::string> judge_directory(const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) {
    return std::unexpected("SSH host-key store parent must be a real directory");
  }
  if ((status.st_mode & kGroupOrOther) != 0) {
    return std::unexpected("SSH host-key store parent must not be accessible to group or other users");
  }
  return {};
}

std::expected<void, std::string> judge_file(const struct stat& status) {
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected("SSH host-key store must be a regular file");
  }
  if ((status.st_mode & kGroupOrOther) != 0) {
    return std::unexpected("SSH host-key store must not be accessible to group or other users");
  }
  return {};
}

// write may take fewer bytes than offered, so the loop drops what was taken and offers the rest:
// if 200 of 300 bytes go out, the next call gets the remaining 100. An interrupted call is
// repeated with the same bytes.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// A temporary file in the store's directory that unlinks itself unless it was renamed.
class TemporaryStoreFile {
 public:
  // O_EXCL makes the open fail if the name is already taken, so an existing file is never reused.
  // Only that collision earns another try with a fresh UUID, up to eight in all; other errors
  // return at once. The directory descriptor is borrowed and must stay open as long as the object
  // lives, because the destructor unlinks through it.
  static std::expected<TemporaryStoreFile, std::string> create(int directory, const std::string& store_name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      std::string name = "." + store_name + "." + varn_base::Uuid::generate_v4().to_string() + ".tmp";
      // Private from the start; the explicit fchmod below only undoes an unusual umask.
      const int fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              kPrivateFileMode);
      if (fd >= 0) {
        return TemporaryStoreFile(directory, std::move(name), UniqueFd(fd));
      }
      if (errno != EEXIST) {
        return std::unexpected(os_error_text(errno));
      }
    }
    return std::unexpected(os_error_text(EEXIST));
  }

  TemporaryStoreFile(TemporaryStoreFile&& other) noexcept
      : directory_(other.directory_), name_(std::move(other.name_)), fd_(std::move(other.fd_)) {
    // A moved-from string may still hold its text, so it is emptied explicitly; otherwise the
    // source's destructor would unlink the file that the new object now owns.
    other.name_.clear();
  }
  TemporaryStoreFile& operator=(TemporaryStoreFile&&) = delete;
  ~TemporaryStoreFile() {
    if (!name_.empty()) {
      ::unlinkat(directory_, name_.c_str(), 0);
    }
  }

  int fd() const { return fd_.get(); }

  std::expected<void, std::string> rename_over(const std::string& store_name) {
    if (::renameat(directory_, name_.c_str(), directory_, store_name.c_str()) != 0) {
      return std::unexpected(os_error_text(errno));
    }
    // Once renamed, the temporary name no longer belongs to this object, so the destructor must
    // not unlink it. On failure the name stays and the file is removed.
    name_.clear();
    return {};
  }

 private:
  TemporaryStoreFile(int directory, std::string name, UniqueFd fd)
      : directory_(directory), name_(std::move(name)), fd_(std::move(fd)) {}

  int directory_;
  // Empty means there is nothing to unlink, either after a move or after a successful rename.
  std::string name_;
  UniqueFd fd_;
};

}  // namespace

// Callers pass errno while building their return value, before local descriptors are closed, so a
// close cannot overwrite the code being reported.
std::string os_error_text(int error) {
  return std::system_category().message(error);
}

std::expected<UniqueFd, std::string> open_private_directory(const std::filesystem::path& dir) {
  // The path is judged first so that each failure gets its own text ...
  struct stat status {};
  if (::lstat(dir.c_str(), &status) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (auto judged = judge_directory(status); !judged) {
    return std::unexpected(judged.error());
  }
  // ... and then the descriptor we go on to use, which is what actually counts.
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // The path can change between lstat and open. A link or non-directory found only now produces
    // one of these codes and gets the same text as judge_directory would give.
    if (errno == ELOOP || errno == ENOTDIR) {
      return std::unexpected("SSH host-key store parent must be a real directory");
    }
    return std::unexpected(os_error_text(errno));
  }
  // Overwrites the lstat result with the status of the opened directory, so the second judgement
  // concerns the object that is returned.
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (auto judged = judge_directory(status); !judged) {
    return std::unexpected(judged.error());
  }
  return fd;
}

std::expected<VettedStoreFile, std::string> vet_store_file(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  // A bare file name such as "hosts" has an empty parent path and is refused rather than looked up
  // in the working directory.
  if (parent.empty()) {
    return std::unexpected("SSH host-key store has no private parent directory");
  }
  auto directory = open_private_directory(parent);
  if (!directory) {
    return std::unexpected(directory.error());
  }
  const std::string name = path.filename().string();
  // A path ending in a slash has an empty file name, and "." or ".." would name a directory.
  if (name.empty() || name == "." || name == "..") {
    return std::unexpected("SSH host-key store must be a regular file");
  }
  struct stat status {};
  if (::fstatat(directory->get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    // A store that does not exist yet still counts as vetted: reading it yields nothing, and
    // replacing it creates it.
    if (errno == ENOENT) {
      return VettedStoreFile{std::move(*directory), name};
    }
    return std::unexpected(os_error_text(errno));
  }
  if (auto judged = judge_file(status); !judged) {
    return std::unexpected(judged.error());
  }
  return VettedStoreFile{std::move(*directory), name};
}

// A missing file gives an empty optional, while an existing file of zero bytes gives an empty
// string, so callers can tell the two apart. The file is judged again here because it may have
// changed since vet_store_file looked at it.
std::expected<std::optional<std::string>, std::string> read_store_file(const VettedStoreFile& store) {
  // O_NONBLOCK so that a FIFO planted in place of the file cannot stall us before fstat.
  UniqueFd fd(::openat(store.directory.get(), store.file_name.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) {
      return std::optional<std::string>();
    }
    if (errno == ELOOP) {
      return std::unexpected("SSH host-key store must be a regular file");
    }
    return std::unexpected(os_error_text(errno));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (auto judged = judge_file(status); !judged) {
    return std::unexpected(judged.error());
  }
  // Pins are a few hundred bytes each; a larger file is not ours, and is not read into memory.
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxStoreFileBytes) {
    return std::unexpected(kStoreTooLargeText);
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(os_error_text(errno));
    }
    if (got == 0) {
      return std::optional<std::string>(std::move(bytes));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Checked after each chunk, so a growing file can exceed the limit in memory by at most one
    // 16384-byte buffer. A file of exactly the limit is accepted.
    if (bytes.size() > kMaxStoreFileBytes) {  // grew after the size check
      return std::unexpected(kStoreTooLargeText);
    }
  }
}

// Until the rename, every failure leaves the old store untouched and the temporary file is
// unlinked on return.
std::expected<void, std::string> replace_store_file(const VettedStoreFile& store, std::string_view bytes) {
  auto temporary = TemporaryStoreFile::create(store.directory.get(), store.file_name);
  if (!temporary) {
    return std::unexpected(temporary.error());
  }
  if (::fchmod(temporary->fd(), kPrivateFileMode) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (auto written = write_all(temporary->fd(), bytes); !written) {
    return written;
  }
  // The contents must reach the disk before the rename; otherwise a crash could leave the store's
  // name pointing at data that was never written.
  if (::fsync(temporary->fd()) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  if (auto renamed = temporary->rename_over(store.file_name); !renamed) {
    return renamed;
  }
  // The rename changes the directory, which needs its own flush to survive a crash. An error here
  // is reported although the new contents are already in place under the store's name.
  if (::fsync(store.directory.get()) != 0) {
    return std::unexpected(os_error_text(errno));
  }
  return {};
}

}  // namespace remote::ssh
