#pragma once
// What `update` asks the world to do: start and stop transports, write the shared document,
// write the host-key store. The effects runner (RemoteApp, effects_runner.cpp) carries them out
// in the order asked and reports results back as targets; tests read them instead.
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <variant>
#include <vector>

#include "remote/actions/remote_action.hpp"
#include "remote/app/app_state.hpp"
#include "remote/app/host_keys/host_key_change.hpp"
#include "remote/doc/connection_profile.hpp"
#include "remote/doc/readiness.hpp"
#include "remote/ssh/host_key_identity.hpp"

namespace remote::app {

namespace effect {

// Connect the profile's transport under `key`.
struct StartTransport {
  SessionKey key;
  doc::ConnectionProfile profile;
  ssh::PtySize terminal_size{};  // an SSH shell's pseudo-terminal
  friend bool operator==(const StartTransport&, const StartTransport&) = default;
};
// A session that cannot connect in this build: the session page says why.
struct ShowUnavailable {
  SessionKey key;
  doc::Readiness readiness = doc::Readiness::BackendUnavailable;
  doc::ConnectionKind kind = doc::ConnectionKind::Ssh;
  friend bool operator==(const ShowUnavailable&, const ShowUnavailable&) = default;
};
// A session that failed before any transport ran.
struct ShowFailure {
  SessionKey key;
  std::string message;
  friend bool operator==(const ShowFailure&, const ShowFailure&) = default;
};
// Tell the session's terminal (an SSH shell's pseudo-terminal) its new size.
struct ResizeTerminal {
  SessionKey key;
  ssh::PtySize size;
  friend bool operator==(const ResizeTerminal&, const ResizeTerminal&) = default;
};
struct StopTransport {
  SessionKey key;
  friend bool operator==(const StopTransport&, const StopTransport&) = default;
};
// A change to the saved connections, through the action host into the shared document.
struct DispatchAction {
  actions::RemoteAction action;
  friend bool operator==(const DispatchAction&, const DispatchAction&) = default;
};
// The first synchronisation met an empty document: it is seeded with the list the app started with.
struct SeedDocument {
  std::vector<doc::ConnectionProfile> profiles;
  friend bool operator==(const SeedDocument&, const SeedDocument&) = default;
};
// Trust (pin `approved`) or forget the host key of the profile's server; the result comes back
// as target::HostKeyChanged.
struct ChangeHostKey {
  HostKeyChange change = HostKeyChange::Trust;
  doc::ConnectionProfile profile;
  std::optional<ssh::HostKeyIdentity> approved;
  friend bool operator==(const ChangeHostKey&, const ChangeHostKey&) = default;
};

// Hand the answers typed into the login question's card to the session (the runner takes them
// from the card, so no answer ever passes through the state), or end the attempt.
struct AnswerPrompt {
  SessionKey key;
  std::uint64_t prompt = 0;
  friend bool operator==(const AnswerPrompt&, const AnswerPrompt&) = default;
};
struct CancelPrompt {
  SessionKey key;
  std::uint64_t prompt = 0;
  friend bool operator==(const CancelPrompt&, const CancelPrompt&) = default;
};

}  // namespace effect

using Effect = std::variant<effect::StartTransport, effect::ShowUnavailable, effect::ShowFailure,
                            effect::StopTransport, effect::DispatchAction, effect::SeedDocument,
                            effect::ChangeHostKey, effect::AnswerPrompt, effect::CancelPrompt,
                            effect::ResizeTerminal>;

// The effects one update asked for, in order.
class Effects {
 public:
  void request(Effect effect) { requested_.push_back(std::move(effect)); }
  const std::vector<Effect>& requested() const { return requested_; }
  std::vector<Effect> take() { return std::exchange(requested_, {}); }

 private:
  std::vector<Effect> requested_;
};

}  // namespace remote::app
