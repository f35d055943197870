#pragma once
// The vetted file behind the host-key store. Everything that decides whether the store may be
// used judges an opened descriptor (the directory opened without following a final link, the
// file opened with O_NOFOLLOW), so a link swapped in after a check cannot redirect us.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/unique_fd.hpp"

namespace remote::ssh {

// A store path whose parent directory is open and private and whose file, if present, is a
// private regular file.
struct VettedStoreFile {
  varn_base::UniqueFd directory;
  std::string file_name;
};

// Fails unless `dir` is a real directory (not a link to one) without group or other bits.
std::expected<varn_base::UniqueFd, std::string> open_private_directory(const std::filesystem::path& dir);

std::expected<VettedStoreFile, std::string> vet_store_file(const std::filesystem::path& path);

inline constexpr std::uintmax_t kMaxStoreFileBytes = 1u << 20;
inline constexpr const char* kStoreTooLargeText = "SSH host-key store is larger than its 1 MiB limit";

// The file's bytes, or nothing when it does not exist. A file over kMaxStoreFileBytes is
// refused before any byte is read.
std::expected<std::optional<std::string>, std::string> read_store_file(const VettedStoreFile& store);

// Writes a private temporary file beside the store, flushes it, renames it over the store and
// flushes the directory: readers see the old or the new bytes, never a mix. Leaves no
// temporary file behind on failure.
std::expected<void, std::string> replace_store_file(const VettedStoreFile& store, std::string_view bytes);

// The text of an errno value, as the I/O error texts of the store read.
std::string os_error_text(int error);

}  // namespace remote::ssh
