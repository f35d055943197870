#include "remote/ssh/ssh_authentication.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/session_runtime.hpp"
#include "remote/ssh/store_file.hpp"

namespace remote::ssh {
namespace {

// Without a callback OpenSSL would prompt on the terminal for an encrypted PEM key. We never
// prompt: a key needs REMOTE_SSH_KEY_PASSPHRASE or no passphrase at all.
int refuse_passphrase_prompt(const char*, char*, size_t, int, int, void*) {
  return -1;
}

std::string key_load_error(const std::filesystem::path& path, int result) {
  if (result == SSH_EOF) {
    // libssh reports a file it could not open as end-of-file; the operating system knows why.
    struct stat status {};
    const int error = ::stat(path.c_str(), &status) != 0 ? errno : EACCES;
    return os_error_text(error);
  }
  return "the key cannot be decoded; it is malformed, in an unsupported format, or its passphrase is wrong";
}

std::expected<KeyHandle, std::string> load_private_key(const SshCredentials::PublicKey& credentials) {
  ssh_key raw = nullptr;
  const char* passphrase = credentials.passphrase ? credentials.passphrase->c_str() : nullptr;
  const int result = ssh_pki_import_privkey_file(credentials.key_path.c_str(), passphrase,
                                                 refuse_passphrase_prompt, nullptr, &raw);
  if (result != SSH_OK) {
    return std::unexpected("load key " + credentials.key_path.string() + ": " +
                           key_load_error(credentials.key_path, result));
  }
  return KeyHandle(raw);
}

std::expected<void, std::string> judge(ssh_session session, std::expected<int, std::string> answer) {
  if (!answer) {
    return std::unexpected(answer.error());
  }
  switch (*answer) {
    case SSH_AUTH_SUCCESS:
      return {};
    case SSH_AUTH_DENIED:
    case SSH_AUTH_PARTIAL:  // a second factor we do not offer is a failure too
      return std::unexpected("Authentication failed");
    default:
      return std::unexpected(library_error(session));
  }
}

}  // namespace

std::expected<void, std::string> authenticate(ssh_session session, const SshCredentials& credentials,
                                              varn_base::ConnectionWatch& watch) {
  if (const auto* password = std::get_if<SshCredentials::Password>(&credentials.method)) {
    return judge(session, drive(session, SSH_AUTH_AGAIN, watch, [&] {
                   return ssh_userauth_password(session, nullptr, password->password.c_str());
                 }));
  }
  const auto& public_key = std::get<SshCredentials::PublicKey>(credentials.method);
  auto key = load_private_key(public_key);
  if (!key) {
    return std::unexpected(key.error());
  }
  // For RSA keys libssh signs with the best of rsa-sha2-512, rsa-sha2-256 and ssh-rsa that the
  // server lists in server-sig-algs, and with ssh-rsa when it lists none.
  return judge(session, drive(session, SSH_AUTH_AGAIN, watch,
                              [&] { return ssh_userauth_publickey(session, nullptr, key->get()); }));
}

}  // namespace remote::ssh
