/*
 * Settles which file holds the known host keys, and hands a path out only after vet_store_file has
 * accepted it. A path named in the environment takes precedence over the default under the state
 * directory.
 */
#include "remote/ssh/known_hosts_path.hpp"

#include "platform/base/environment.hpp"
#include "platform/base/xdg_directory.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {

std::expected<std::filesystem::path, std::string> known_hosts_path() {
  if (auto chosen = varn_base::env::bytes("REMOTE_SSH_KNOWN_HOSTS")) {
    std::filesystem::path path(*chosen);
    // A rejected override is an error; falling back to the default would quietly use a different
    // store.
    if (auto vetted = vet_store_file(path); !vetted) {
      return std::unexpected(vetted.error());
    }
    return path;
  }
  auto state_home = varn_base::xdg::base_directory(varn_base::xdg::Base::state);
  if (!state_home) {
    return std::unexpected("no private state directory is available for SSH host trust");
  }
  const std::filesystem::path dir = *state_home / "varn" / "remote";
  // Must precede the vetting, which opens this directory.
  if (auto created = varn_base::xdg::create_private_directory(dir); !created) {
    return std::unexpected(created.error());
  }
  std::filesystem::path path = dir / "known-hosts.json";
  // Vetting the file opens and judges the directory as well.
  if (auto vetted = vet_store_file(path); !vetted) {
    return std::unexpected(vetted.error());
  }
  return path;
}

}  // namespace remote::ssh
