/*
 * Decides whether a connection may go on by comparing the server's key with the pins on disk.
 * verify needs a session whose key exchange is done; it takes the key's identity and hands it to
 * problem_with, which loads the store afresh and answers with a problem, or with nothing when the
 * key is pinned.
 */
#include "remote/ssh/host_key_verification.hpp"

#include "remote/ssh/known_hosts.hpp"
#include "remote/ssh/libssh_handles.hpp"
#include "remote/ssh/session_runtime.hpp"

namespace remote::ssh {
namespace {

std::optional<HostKeyProblem> problem_with(const std::filesystem::path& known_hosts, const std::string& host,
                                           std::uint16_t port, const HostKeyIdentity& observed) {
  auto store = load_known_hosts(known_hosts);
  // A store that fails to load is a refusal of its own; treated as empty, it would make a pinned
  // host look new.
  if (!store) {
    return HostKeyProblem{HostKeyProblem::StoreUnavailable{store.error()}};
  }
  const HostKeyCheck check = check_host_key(*store, host, port, observed);
  if (const auto* unknown = std::get_if<HostKeyCheck::Unknown>(&check.outcome)) {
    return HostKeyProblem{HostKeyProblem::NeedsTrust{unknown->observed}};
  }
  if (const auto* changed = std::get_if<HostKeyCheck::Changed>(&check.outcome)) {
    return HostKeyProblem{HostKeyProblem::Changed{changed->expected, changed->observed}};
  }
  return std::nullopt;
}

}  // namespace

std::expected<void, std::string> HostKeyVerifier::verify(ssh_session session) const {
  ssh_key raw_key = nullptr;
  if (ssh_get_server_publickey(session, &raw_key) != SSH_OK) {
    return std::unexpected("connect: " + library_error(session));
  }
  const KeyHandle key(raw_key);
  auto observed = host_key_identity(key.get());
  if (!observed) {
    return std::unexpected("connect: " + observed.error());
  }
  auto problem = problem_with(known_hosts, host, port, *observed);
  if (!problem) {
    return {};
  }
  // The text has to be built first, because the next statement moves the problem into the slot,
  // which must not be null here.
  std::string text = describe_host_key_problem(*problem, host, port);
  slot->set(std::move(problem));
  return std::unexpected(std::move(text));
}

}  // namespace remote::ssh
